/*
 * Asks for a name and creates that one folder below the folder the caller put in m_currentFolder.
 * OnOK does the work: it reads the fields, checks them, joins the path and creates the directory,
 * and closes the dialog only after success. Each refusal shows a message and leaves the dialog
 * open for another try.
 */
#include "ui/CreateFolderDlg.h"

#include "core/FileNames.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

#include <cstring>

namespace {

HBRUSH DialogBrush()
{
    // Made once and kept, because the brush returned for a colour query must still exist after the
    // handler returns.
    static HBRUSH brush = CreateSolidBrush(kPickerDialogColor);
    return brush;
}

void ShowFormatted(UINT id, const char* argument)
{
    CString text;
    text.Format(LoadStringText(id).c_str(), argument);
    PromptMessage(id, std::string(text.GetString()), MB_OK, AfxGetAppTitle().c_str());
}

// A name that makes one folder inside the current one: no separators or
// other refused characters, and not "." or "..".
bool IsSingleFolderName(const CString& name)
{
    return IsValidFileName(name) && name != "." && name != "..";
}

} // namespace

BEGIN_MESSAGE_MAP(CCreateFolderDlg, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CCreateFolderDlg::CCreateFolderDlg(CWnd* parent) : CDialog(IDD_FOLDER_CREATE, parent) {}

void CCreateFolderDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_CREATE_FOLDER_CURRENT, m_currentFolder);
    DDX_Text(dx, IDC_CREATE_FOLDER_NAME, m_newName);
}

BOOL CCreateFolderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    struct {
        // A reference, so the loop sets up the dialog's own button members.
        CImageButton& button;
        UINT id;
        int icon;
    } buttons[] = {{m_okButton, IDOK, IDI_OK}, {m_cancelButton, IDCANCEL, IDI_CANCEL}};
    for (auto& b : buttons) {
        if (!b.button.SubclassDlgItem(b.id, this))
            continue;
        b.button.SetBkColor(kPickerDialogColor, FALSE);
        b.button.SetFlat(FALSE, FALSE);
        b.button.SetIconIds(b.icon, 0, 16, 16);
    }
    return TRUE;
}

void CCreateFolderDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_newName.IsEmpty()) {
        AfxMessageBox(IDS_FOLDER_NAME_MISSING, MB_OK);
        return;
    }
    // "Y:\" stays as it is and "Y:\Out" gains a backslash, so the name N gives "Y:\N" or
    // "Y:\Out\N".
    CString folder = m_currentFolder;
    if (!folder.IsEmpty() && !EndsWithBackslashString(folder))
        folder += "\\";
    CString path = folder + m_newName;
    // A missing current folder has nowhere to put the new one: say so and
    // stay, rather than end with no folder made.
    if (m_currentFolder.IsEmpty() || _access(m_currentFolder, 0) != 0 || !IsSingleFolderName(m_newName)) {
        ShowFormatted(IDS_FOLDER_CANNOT_CREATE, path);
        return;
    }
    if (!CreateDirectory(path, nullptr)) {
        // Read straight after the failed call, before another call can replace the error code.
        if (GetLastError() == ERROR_WRITE_PROTECT)
            AfxMessageBox(IDS_FOLDER_WRITE_PROTECTED, MB_OK);
        else
            ShowFormatted(IDS_FOLDER_CANNOT_CREATE, path);
        return;
    }
    // Set only after success, so the path stays empty when the dialog is cancelled.
    m_createdPath = path;
    EndDialog(IDOK);
}

HBRUSH CCreateFolderDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        // The brush fills the control's area and this colour fills the cells behind its text; both
        // must match or the text would stand in boxes.
        if (dc)
            dc->SetBkColor(kPickerDialogColor);
        return DialogBrush();
    }
    return CDialog::OnCtlColor(dc, window, kind);
}

CString TrimLineEnds(char* buffer)
{
    if (!buffer)
        return CString();
    size_t length = strlen(buffer);
    // Works in the caller's own buffer. "abc\n\n\r" loses three characters, while a line end
    // inside, as in "a\r\nb", stops the loop and stays. The length test ends it when the text is
    // nothing but line ends.
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n'))
        buffer[--length] = 0;
    return CString(buffer);
}
