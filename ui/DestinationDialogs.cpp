/*
 * Lets the user pick a folder from a linked tree and list, and turns down folders on the scanned
 * drive where output is to be written. A tree selection arrives as WM_FOLDER_TREE_SELECTED, which
 * stores the folder in m_folder and shows it as the path text; OK and New Folder then work on that
 * member. The base initialisation has to run first in the derived dialogs, because its data
 * exchange binds the controls that the later steps fill. The recovery dialog writes the chosen FAT
 * copy straight into the document's engine, so Cancel does not take it back.
 */
#include "ui/DestinationDialogs.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/CreateFolderDlg.h"
#include "ui/DestFolderBrowser.h"

#include <cstdio>

namespace {

constexpr UINT IDS_NO_FAT_COPY = 51842;

// The last component of a path, without a closing backslash.
CString LastComponent(const CString& path)
{
    std::string text = (const char*)path;
    // Closing backslashes go first, or the search below would stop at the last one and give an
    // empty name. "E:\Fresh\" becomes "E:\Fresh" and yields "Fresh"; a path without a backslash
    // comes back whole.
    while (!text.empty() && text.back() == '\\')
        text.pop_back();
    size_t slash = text.find_last_of('\\');
    return CString(slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
}

} // namespace

// ---- CFolderTreeDialog ----

BEGIN_MESSAGE_MAP(CFolderTreeDialog, CDialog)
    ON_MESSAGE(WM_FOLDER_TREE_SELECTED, OnFolderSelected)
END_MESSAGE_MAP()

CFolderTreeDialog::CFolderTreeDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

void CFolderTreeDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FOLDER_DLG_TREE, m_tree);
    DDX_Control(dx, IDC_FOLDER_DLG_LIST, m_list);
    DDX_Text(dx, IDC_FOLDER_DLG_PATH, m_folder);
}

BOOL CFolderTreeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

void CFolderTreeDialog::InitTreeAndList(int showNetwork, char drive)
{
    // The links and the network setting precede the tree's Init, so that a selection made while it
    // fills can already reach the list.
    m_list.SetLinkedTree(&m_tree);
    m_tree.SetLinkedList(&m_list);
    m_list.Init();
    m_tree.SetShowNetwork(showNetwork);
    m_tree.Init(drive);
}

LRESULT CFolderTreeDialog::OnFolderSelected(WPARAM wParam, LPARAM)
{
    const auto* path = reinterpret_cast<const CString*>(wParam);
    // The condition joins both tests: a null pointer, or a tree item whose path code is not
    // kFolderPathCode, empties m_folder instead of leaving the previous choice in place.
    m_folder = path && m_tree.m_pathCode == kFolderPathCode ? *path : CString();
    UpdateData(FALSE);
    return 0;
}

// ---- CFolderSelectDlg ----

CFolderSelectDlg::CFolderSelectDlg(UINT captionId, CWnd* parent)
    : CFolderTreeDialog(IDD_FOLDER_SELECT, parent), m_captionId(captionId)
{
}

BOOL CFolderSelectDlg::OnInitDialog()
{
    CFolderTreeDialog::OnInitDialog();
    InitTreeAndList(0, 'C');
    // With caption id 0 the title from the dialog template stays.
    if (m_captionId)
        SetWindowText(LoadStringText(m_captionId).c_str());
    return TRUE;
}

// ---- CFolderDestinationDlg ----

BEGIN_MESSAGE_MAP(CFolderDestinationDlg, CFolderTreeDialog)
    ON_COMMAND(IDC_FOLDER_DLG_NEW_FOLDER, OnNewFolder)
END_MESSAGE_MAP()

CFolderDestinationDlg::CFolderDestinationDlg(UINT templateId, CCorvessaDoc* document, CWnd* parent)
    : CFolderTreeDialog(templateId, parent), m_document(document)
{
}

void CFolderDestinationDlg::DoDataExchange(CDataExchange* dx)
{
    CFolderTreeDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FOLDER_DLG_NEW_FOLDER, m_newFolder);
}

// Call this after the base OnInitDialog, which attaches m_newFolder to its window.
void CFolderDestinationDlg::InitNewFolderButton()
{
    m_newFolder.SetBitmapIds(IDB_NEW_FOLDER_U, IDB_NEW_FOLDER_D);
    m_newFolder.SizeToBitmap();
    m_newFolder.SetToolTipText(1, LoadStringText(IDS_DEST_NEW_FOLDER).c_str());
}

bool CFolderDestinationDlg::RefuseDestination()
{
    return m_document && m_document->RefuseSameDriveDestination(m_folder) != 0;
}

void CFolderDestinationDlg::OnNewFolder()
{
    // This check has its own message, unlike RefuseDestination, and comes before the name is asked
    // for.
    if (m_document && m_document->IsOnScannedDrive(m_folder)) {
        AfxMessageBox(IDS_DEST_SAME_PARTITION, MB_OK);
        return;
    }
    CCreateFolderDlg dialog(this);
    dialog.m_currentFolder = m_folder;
    if (dialog.DoModal() != IDOK)
        return;
    m_list.Refresh();
    // SelectPath takes one name below the current selection, so only the last component is passed.
    // The selection then reports back and moves m_folder to the new folder.
    m_tree.SelectPath(LastComponent(dialog.m_createdPath));
}

// ---- CSaveFolderDlg ----

BEGIN_MESSAGE_MAP(CSaveFolderDlg, CFolderDestinationDlg)
    ON_BN_CLICKED(IDC_FOLDER_DLG_MIME, OnMimeDecoding)
END_MESSAGE_MAP()

CSaveFolderDlg::CSaveFolderDlg(CCorvessaDoc* document, CWnd* parent)
    : CFolderDestinationDlg(IDD_SAVE_FOLDER, document, parent)
{
}

void CSaveFolderDlg::DoDataExchange(CDataExchange* dx)
{
    CFolderDestinationDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_FOLDER_DLG_MIME, m_mimeDecoding);
}

BOOL CSaveFolderDlg::OnInitDialog()
{
    CFolderDestinationDlg::OnInitDialog();
    InitTreeAndList(1, 'C');
    InitNewFolderButton();
    // A value set by the caller before DoModal is dropped here; the box opens unchecked.
    m_mimeDecoding = 0;
    UpdateData(FALSE);
    return TRUE;
}

void CSaveFolderDlg::OnMimeDecoding()
{
    // The member must follow the box at once: the next folder selection calls UpdateData(FALSE),
    // which would otherwise write the old state back over the user's tick.
    m_mimeDecoding = m_mimeDecoding ? 0 : 1;
}

void CSaveFolderDlg::OnOK()
{
    if (RefuseDestination())
        return;
    CFolderDestinationDlg::OnOK();
}

// ---- CRecoverDestDlg ----

BEGIN_MESSAGE_MAP(CRecoverDestDlg, CFolderDestinationDlg)
    ON_CBN_SELCHANGE(IDC_FOLDER_DLG_FAT_COPY, OnFatCopyChange)
END_MESSAGE_MAP()

CRecoverDestDlg::CRecoverDestDlg(CCorvessaDoc* document, CWnd* parent)
    : CFolderDestinationDlg(IDD_RECOVER_DEST, document, parent)
{
}

void CRecoverDestDlg::DoDataExchange(CDataExchange* dx)
{
    CFolderDestinationDlg::DoDataExchange(dx);
    DDX_Control(dx, IDC_FOLDER_DLG_FAT_COPY, m_fatCopy);
}

BOOL CRecoverDestDlg::OnInitDialog()
{
    CFolderDestinationDlg::OnInitDialog();
    OpenInitialFolder();
    InitNewFolderButton();
    FillFatCopies();
    UpdateData(FALSE);
    return TRUE;
}

void CRecoverDestDlg::OpenInitialFolder()
{
    // Copied before the tree is filled, since the selection of the drive is reported to
    // OnFolderSelected, which overwrites m_folder.
    const std::string initial = (const char*)m_folder;
    InitTreeAndList(1, initial.empty() ? 'C' : initial[0]);
    if (initial.size() <= 3)
        return;
    size_t start = 3;
    // Opens one level per pass. For "D:\Work\Out" (11 characters) the first pass takes 3 to 7,
    // "Work"; the second starts at 8, finds no backslash, and takes "Out" up to 11. Empty names
    // from doubled backslashes are skipped.
    while (start < initial.size()) {
        size_t end = initial.find('\\', start);
        if (end == std::string::npos)
            end = initial.size();
        if (end > start)
            m_tree.SelectPath(initial.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void CRecoverDestDlg::FillFatCopies()
{
    CDiskVolume* volume = m_document ? m_document->m_engine.GetVolume() : nullptr;
    int copies = volume ? volume->GetFatCopiesInUse() : 0;
    m_fatCopy.ResetContent();
    m_fatCopy.AddString(LoadStringText(IDS_NO_FAT_COPY).c_str());
    for (int k = 1; k <= copies; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "FAT%d", k);
        m_fatCopy.AddString(text);
    }
    // Entry 0 means no copy and entry k is FATk, while the engine counts from 0: with two copies,
    // FAT1 is selected and the engine gets 0. Storing it here replaces any value left by an
    // earlier dialog.
    int selection = copies == 0 ? 0 : 1;
    m_fatCopy.SetCurSel(selection);
    if (m_document)
        m_document->m_engine.m_freeTestFatCopy = selection == 0 ? 0 : selection - 1;
    if (copies <= 0)
        m_fatCopy.EnableWindow(FALSE);
}

void CRecoverDestDlg::OnFatCopyChange()
{
    // Entry 0 gives -1, FAT1 gives 0 and FAT2 gives 1.
    if (m_document)
        m_document->m_engine.m_freeTestFatCopy = m_fatCopy.GetCurSel() - 1;
}

void CRecoverDestDlg::OnOK()
{
    // Brings m_folder up to date from the path text before it is checked; if the exchange fails,
    // the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    if (RefuseDestination())
        return;
    CFolderDestinationDlg::OnOK();
}
