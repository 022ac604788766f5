/*
 * Keeps a list box of format names in step with the document's format list, which the handlers
 * change directly. A line's number need not be its format's index, because a renamed line moves to
 * the end while its format stays put, so editing and deleting go from line text to index through
 * IndexOfName. Loading rebuilds both in parallel and relies on equal positions while it does so.
 * Handlers that change the contents finish by calling EnableSave.
 */
#include "filetypes/ui/CustomFormatDlg.h"

#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/ui/CheckFileDialog.h"
#include "filetypes/ui/SignatureEditDlg.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kLoadFilter[] = "Custom File Format Files (*.CFL)|*.CFL|All Files (*.*)|*.*||";
const char kSaveFilter[] = "Custom File Format File (*.CFL)|*.CFL|All File (*.*)|*.*||";

// Every "%s" of the message replaced by value (which may hold '%').
std::string FillText(const std::string& message, const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < message.size(); ++i) {
        // The output is not scanned again, so a value such as "50%s" goes in as it stands; a '%'
        // at the very end of the message is copied like other text.
        if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == 's') {
            out += value;
            ++i;
        } else {
            out += message[i];
        }
    }
    return out;
}

std::string FormatName(const CCustomFileFormat& format)
{
    // strnlen stops at the array's end, so a name that fills it without a zero is still read
    // within bounds.
    return std::string(format.m_name, strnlen(format.m_name, sizeof format.m_name));
}

} // namespace

BEGIN_MESSAGE_MAP(CCustomFormatDlg, CDialog)
    ON_BN_CLICKED(IDC_FORMAT_ADD, OnAdd)
    ON_BN_CLICKED(IDC_FORMAT_EDIT, OnEdit)
    ON_BN_CLICKED(IDC_FORMAT_DELETE, OnDelete)
    ON_BN_CLICKED(IDC_FORMAT_LOAD, OnLoad)
    ON_BN_CLICKED(IDC_FORMAT_SAVE, OnSave)
    ON_LBN_SELCHANGE(IDC_FORMAT_LIST, OnSelectionChange)
END_MESSAGE_MAP()

CCustomFormatDlg::CCustomFormatDlg(CWnd* parent) : CDialog(IDD_CUSTOM_FORMAT, parent) {}

CCustomFormatList* CCustomFormatDlg::Formats() const
{
    return m_document ? dynamic_cast<CCustomFormatList*>(&m_document->GetCustomFormats()) : nullptr;
}

void CCustomFormatDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FORMAT_LIST, m_listBox);
}

void CCustomFormatDlg::EnableSave()
{
    CCustomFormatList* formats = Formats();
    if (CWnd* save = GetDlgItem(IDC_FORMAT_SAVE))
        save->EnableWindow(formats && formats->GetCount() > 0);
}

void CCustomFormatDlg::FillFromList()
{
    m_listBox.ResetContent();
    if (CCustomFormatList* formats = Formats())
        for (int i = 0; i < formats->GetCount(); ++i)
            m_listBox.AddString(FormatName(*formats->GetAt(i)).c_str());
}

BOOL CCustomFormatDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The registry rebuilds its user-defined types before the next detection.
    if (CCustomFormatList* formats = Formats())
        formats->MarkChanged();
    EnableSave();
    FillFromList();
    return TRUE;
}

void CCustomFormatDlg::OnAdd()
{
    CCustomFormatList* formats = Formats();
    if (!formats)
        return;
    auto format = std::make_unique<CCustomFileFormat>();
    CSignatureEditDlg editor(this);
    editor.m_document = m_document;
    editor.m_format = format.get();
    editor.m_mode = CSignatureEditDlg::kAdd;
    if (editor.DoModal() == IDOK) {
        // The name is taken first because release() leaves format null. Until then the unique_ptr
        // owns the object and frees it if the editor is cancelled.
        const std::string name = FormatName(*format);
        if (formats->Add(format.release()))
            m_listBox.AddString(name.c_str());
    }
    EnableSave();
}

void CCustomFormatDlg::OnEdit()
{
    CCustomFormatList* formats = Formats();
    // The one selected line; with none or several there is nothing to edit.
    int line = -1;
    if (!formats || m_listBox.GetSelCount() != 1 || m_listBox.GetSelItems(1, &line) != 1 || line < 0)
        return;
    CString text;
    m_listBox.GetText(line, text);
    const int index = formats->IndexOfName(text);
    if (index < 0)
        return;
    // The editor changes a copy, so cancelling leaves the stored format as it was.
    CCustomFileFormat copy;
    formats->CopyOut(index, copy);
    const std::string before = FormatName(copy);
    CSignatureEditDlg editor(this);
    editor.m_document = m_document;
    editor.m_format = &copy;
    editor.m_mode = CSignatureEditDlg::kEdit;
    if (editor.DoModal() == IDOK) {
        formats->UpdateAt(index, copy);
        const std::string after = FormatName(copy);
        if (after != before) {
            m_listBox.DeleteString(line);
            m_listBox.AddString(after.c_str());
        }
    }
    EnableSave();
}

void CCustomFormatDlg::OnDelete()
{
    CCustomFormatList* formats = Formats();
    if (!formats)
        return;
    const int selected = m_listBox.GetSelCount();
    if (selected > 0) {
        std::vector<int> lines(size_t(selected), -1);
        const int got = m_listBox.GetSelItems(selected, lines.data());
        lines.resize(size_t(got > 0 ? got : 0));
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            CString text;
            m_listBox.GetText(*it, text);
            const int index = formats->IndexOfName(text);
            m_listBox.DeleteString(*it);
            if (index >= 0)
                formats->RemoveAt(index);
        }
        UpdateData(TRUE);
    }
    EnableSave();
    if (CWnd* edit = GetDlgItem(IDC_FORMAT_EDIT))
        edit->EnableWindow(formats->GetCount() > 0);
}

void CCustomFormatDlg::OnSelectionChange()
{
    UpdateData(TRUE);
    // No selection leaves the button enabled; OnEdit itself ignores that case.
    if (CWnd* edit = GetDlgItem(IDC_FORMAT_EDIT))
        edit->EnableWindow(m_listBox.GetSelCount() < 2);
}

void CCustomFormatDlg::OnLoad()
{
    CCustomFormatList* formats = Formats();
    if (!formats)
        return;
    CCheckFileDialog dialog(TRUE, "CFL", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kLoadFilter, this);
    if (dialog.DoModal() != IDOK)
        return;
    // Cleared even when appending, because the loop below adds the existing names again from the
    // list.
    m_listBox.ResetContent();
    if (!dialog.m_check)
        formats->RemoveAll();
    const CString path = dialog.GetPathName();
    LoadCflFile(*formats, path);

    // Line k stands for format k throughout, so a clash's line is the
    // earlier format's index.
    const std::string question = LoadStringText(IDS_FORMAT_NAME_TWICE);
    int i = 0;
    while (i < formats->GetCount()) {
        const std::string name = FormatName(*formats->GetAt(i));
        const int line = m_listBox.FindStringExact(-1, name.c_str());
        if (line < 0) {
            m_listBox.AddString(name.c_str());
            ++i;
            continue;
        }
        const int answer = PromptMessage(IDS_FORMAT_NAME_TWICE, FillText(question, name),
                                         MB_YESNO | MB_ICONQUESTION, AfxGetAppTitle().c_str());
        if (answer == IDYES) {
            formats->RemoveAt(i);
        } else {
            formats->RemoveAt(line);
            m_listBox.DeleteString(line);
            m_listBox.AddString(name.c_str());
        }
    }
    EnableSave();
}

void CCustomFormatDlg::OnSave()
{
    CCustomFormatList* formats = Formats();
    if (!formats)
        return;
    CFileDialog dialog(FALSE, "CFL", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveFilter, this);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
        // The protection test applies only to a file that would be replaced; a new name in the
        // same folder goes straight to the save.
        if (m_document && m_document->IsDeleteProtectedDestination(path)) {
            PromptMessage(IDS_PROTECTED_DESTINATION,
                          FillText(LoadStringText(IDS_PROTECTED_DESTINATION), (const char*)path),
                          MB_OK | MB_ICONEXCLAMATION, AfxGetAppTitle().c_str());
            return;
        }
        // A read-only file can be replaced; it stays until the new one is complete.
        SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    }
    SaveCflFile(*formats, path);
}
