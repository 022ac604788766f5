/*
 * Wraps the shell's folder browser, hides its OK and Cancel buttons and puts three image buttons
 * in their place. The new buttons send ids of their own; their handlers make the scanned-drive
 * check where one is needed and then hand the shell's id to the default procedure. New Folder
 * closes the browser as if by OK, leaving the position, the folder and a flag in members. DoModal
 * sees the flag and opens the browser again, and OnInitialized restores the position.
 */
#include "ui/DestFolderBrowser.h"

#include "core/FileNames.h"
#include "core/ui/WindowHelpers.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/OleException.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/LastError.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/CreateFolderDlg.h"

namespace {

HBRUSH BrowserBrush()
{
    static HBRUSH brush = CreateSolidBrush(kPickerDialogColor);
    return brush;
}

// GetWindowRect answers in screen coordinates, while child buttons are created in the dialog's
// client coordinates.
RECT ChildRect(HWND dialog, HWND child)
{
    RECT rect = {};
    ::GetWindowRect(child, &rect);
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ::ScreenToClient(dialog, &corners[0]);
    ::ScreenToClient(dialog, &corners[1]);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

} // namespace

// IDOK is mapped beside the program's own OK because Enter still sends the shell's id though its
// button is hidden; both ways must meet the same check.
BEGIN_MESSAGE_MAP(CDestFolderBrowser, CYABFFW)
    ON_COMMAND(IDC_DEST_OK, OnOkButton)
    ON_COMMAND(IDOK, OnShellOk)
    ON_COMMAND(IDC_DEST_CANCEL, OnCancelButton)
    ON_COMMAND(IDC_DEST_NEW_FOLDER, OnNewFolder)
    ON_WM_CTLCOLOR()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CDestFolderBrowser::CDestFolderBrowser(UINT titleId, LPCSTR initialFolder, CWnd* owner)
    : CYABFFW(titleId, initialFolder, owner)
{
}

CDestFolderBrowser::CDestFolderBrowser(LPCSTR title, LPCSTR initialFolder, CWnd* owner)
    : CYABFFW(title, initialFolder, owner)
{
}

INT_PTR CDestFolderBrowser::DoModal()
{
    INT_PTR result;
    do {
        // Cleared before each run, so only a folder made in that run repeats the loop. New Folder
        // followed by OK gives two runs: the first ends with the flag at 1, the second with 0.
        m_folderCreated = 0;
        result = CYABFFW::DoModal();
    } while (result == IDOK && m_folderCreated == 1);
    return result;
}

CString CDestFolderBrowser::GetFolderPath() const
{
    CString path = m_folder;
    if (!EndsWithBackslashString(path))
        path += "\\";
    return path;
}

// The handle checks let this run before the buttons are created. Cancel is left alone, so the user
// can always leave.
void CDestFolderBrowser::EnableButtons(BOOL enable)
{
    if (m_newFolderButton.m_hWnd)
        m_newFolderButton.EnableWindow(enable);
    if (m_okButton.m_hWnd)
        m_okButton.EnableWindow(enable);
}

void CDestFolderBrowser::OnInitialized()
{
    // -1 means no position has been saved; only OnNewFolder saves one.
    if (m_savedX != -1 && m_savedY != -1)
        SetWindowPos(nullptr, m_savedX, m_savedY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    const CString newFolderText(LoadStringText(IDS_DEST_NEW_FOLDER));
    const CSize textSize = MeasureTextInWindowFont(this, newFolderText);
    // Text width plus text height plus 25: a text 90 wide and 12 high makes a button 127 wide. The
    // same width later enlarges the dialog's minimum.
    m_newFolderWidth = textSize.cx + textSize.cy + 25;

    HWND shellOk = ::GetDlgItem(m_hWnd, IDOK);
    HWND shellCancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    RECT okRect = shellOk ? ChildRect(m_hWnd, shellOk) : RECT{};
    RECT cancelRect = shellCancel ? ChildRect(m_hWnd, shellCancel) : RECT{};
    // Both edges move, so OK shifts 10 pixels left and keeps its width.
    okRect.left -= 10;
    okRect.right -= 10;
    char okCaption[31] = {}, cancelCaption[31] = {};
    // The captions are carried over to the new buttons, so these show the shell's own wording, up
    // to 30 characters.
    if (shellOk) {
        ::GetWindowText(shellOk, okCaption, (int)sizeof okCaption);
        ::ShowWindow(shellOk, SW_HIDE);
    }
    if (shellCancel) {
        ::GetWindowText(shellCancel, cancelCaption, (int)sizeof cancelCaption);
        ::ShowWindow(shellCancel, SW_HIDE);
    }

    RECT client;
    GetClientRect(&client);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // Takes its top and bottom from the OK button, so the buttons share one row.
    RECT newFolderRect = {client.left + 15, okRect.top, client.left + 15 + m_newFolderWidth, okRect.bottom};
    // The first button that fails stops the chain, and its error code goes into the exception.
    if (!m_newFolderButton.Create(newFolderText, style, newFolderRect, this, IDC_DEST_NEW_FOLDER) ||
        !m_okButton.Create(okCaption, style, okRect, this, IDC_DEST_OK) ||
        !m_cancelButton.Create(cancelCaption, style, cancelRect, this, IDC_DEST_CANCEL))
        AfxThrowOleException((LONG)GetLastError());

    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    struct {
        CImageButton& button;
        int icon;
    } buttons[] = {{m_newFolderButton, IDI_NEW_FOLDER}, {m_okButton, IDI_OK}, {m_cancelButton, IDI_CANCEL}};
    for (auto& b : buttons) {
        // A newly created child window does not take over its parent's font, so it is handed on
        // here.
        b.button.SendMessage(WM_SETFONT, (WPARAM)font, FALSE);
        b.button.SetBkColor(kPickerDialogColor, FALSE);
        b.button.SetFlat(FALSE, FALSE);
        b.button.SetIconIds(b.icon, 0, 16, 16);
    }
    EnableButtons(!m_initialFolder.IsEmpty());
}

void CDestFolderBrowser::OnSelChanged(LPITEMIDLIST itemList)
{
    // The base handler runs first, so the buttons follow m_folder as it leaves it.
    CYABFFW::OnSelChanged(itemList);
    EnableButtons(!m_folder.IsEmpty());
}

bool CDestFolderBrowser::RefuseScannedDrive(UINT messageId)
{
    CCorvessaDoc* doc = GetDocument();
    // Without a document there is no source to compare with, and nothing is refused.
    if (!doc || !doc->IsOnScannedDrive(m_folder))
        return false;
    AfxMessageBox(messageId, MB_OK);
    return true;
}

void CDestFolderBrowser::OnOkButton()
{
    if (RefuseScannedDrive(IDS_DEST_SAME_DRIVE))
        return;
    // Goes past the message map. Sending IDOK to the window would reach OnShellOk and run the
    // check a second time.
    DefWindowProc(WM_COMMAND, IDOK, 0);
}

void CDestFolderBrowser::OnShellOk()
{
    if (RefuseScannedDrive(IDS_DEST_SAME_DRIVE))
        return;
    // Passes the current message on unchanged, so the shell closes the browser as usual.
    Default();
}

void CDestFolderBrowser::OnCancelButton()
{
    DefWindowProc(WM_COMMAND, IDCANCEL, 0);
}

void CDestFolderBrowser::OnNewFolder()
{
    if (RefuseScannedDrive(IDS_DEST_SAME_PARTITION))
        return;
    CCreateFolderDlg dialog;
    dialog.m_currentFolder = m_folder;
    if (dialog.DoModal() != IDOK || dialog.m_createdPath.IsEmpty())
        return;
    RECT rect;
    GetWindowRect(&rect);
    // Read while the window still exists; the next run is a new window.
    m_savedX = rect.left;
    m_savedY = rect.top;
    m_folder = dialog.m_createdPath;
    // The next run starts from this folder, so the new one comes up selected.
    m_initialFolder = dialog.m_createdPath;
    m_folderCreated = 1;
    // Ends this run with IDOK, which together with the flag makes DoModal repeat.
    DefWindowProc(WM_COMMAND, IDOK, 0);
}

HBRUSH CDestFolderBrowser::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        if (dc)
            dc->SetBkColor(kPickerDialogColor);
        return BrowserBrush();
    }
    return CYABFFW::OnCtlColor(dc, window, kind);
}

void CDestFolderBrowser::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The shell fills in its own minimum first; the button's width is then added to it.
    Default();
    if (info)
        info->ptMinTrackSize.x += m_newFolderWidth;
}
