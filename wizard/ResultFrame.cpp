#include "wizard/ResultFrame.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Menu.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/MessageQueue.h"
#include "resources/resource.h"
#include "wizard/DriveSelectPage.h"
#include "wizard/SourceDriveDlg.h"

#include <cstdio>

namespace {

const int kSplitterWidth = 4;
const int kMinTreeWidth = 60;
const int kMinViewWidth = 120;

// The toolbar's buttons; the strip holds one 24-pixel image per button.
const UINT kToolButtons[] = {ID_SOURCE_OPEN, ID_SEPARATOR, ID_LIST_RECOVER_SELECTED, ID_SEPARATOR,
                             32792,          32794,        ID_SEPARATOR,             VIEW_MODE_DETAILS,
                             VIEW_MODE_THUMBNAILS, ID_SEPARATOR, 32835, ID_FILE_PRINT};

const UINT kIndicators[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};

} // namespace

BEGIN_MESSAGE_MAP(CResultFrame, CFrameWnd)
    ON_COMMAND(ID_SOURCE_OPEN, OnSourceOpen)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_COMMAND(IDCANCEL, OnAppExit)
    ON_WM_CLOSE()
    ON_MESSAGE(WM_RESULT_TREE_LIST_CHANGED, OnTreeListChanged)
    ON_MESSAGE(WM_SPLITTER_MOVED, OnSplitterMoved)
END_MESSAGE_MAP()

CResultFrame::CResultFrame(CCorvessaDoc& doc) : m_doc(doc), m_document(&doc) {}

CResultFrame::~CResultFrame()
{
    if (GetSafeHwnd())
        DestroyWindow();
    SetActiveViewDocumentSource(nullptr);
}

BOOL CResultFrame::CreateFrame()
{
    // The document makes its volume objects as a run starts.
    if (!m_doc.m_engine.GetVolume() && !m_doc.OnNewDocument())
        return FALSE;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CCorvessaView);
    context.m_pCurrentDoc = &m_document;
    if (!Create(nullptr, "Velmorant", WS_OVERLAPPEDWINDOW, CRect(0, 0, 960, 600), nullptr, IDR_MENU_ADVANCED, 0,
                &context))
        return FALSE;
    if (!m_toolBar.Create(this) || !m_toolBar.SetButtons(kToolButtons, (int)(sizeof kToolButtons / sizeof *kToolButtons)))
        return FALSE;
    int layout[1 + sizeof kToolButtons / sizeof *kToolButtons] = {(int)(sizeof kToolButtons / sizeof *kToolButtons)};
    for (size_t i = 0; i < sizeof kToolButtons / sizeof *kToolButtons; ++i)
        layout[i + 1] = kToolButtons[i] == ID_SEPARATOR;
    m_toolBar.LoadButtonImages(IDB_ADVANCED_TOOLBAR, RGB(255, 0, 255), layout);
    if (!m_status.Create(this, kIndicators, 3, SBPS_STRETCH))
        return FALSE;
    m_status.SetPaneWidthAt(1, 240);
    m_status.SetPaneWidthAt(2, 120);
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                           TVS_SHOWSELALWAYS,
                       CRect(0, 0, m_treeWidth, 10), this, IDC_RESULT_TREE))
        return FALSE;
    m_tree.CreateImageList();
    // The bar is a plain static that the splitter takes over.
    if (!::CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, m_treeWidth, 0, kSplitterWidth, 10, m_hWnd,
                          (HMENU)(UINT_PTR)IDC_RESULT_SPLITTER, nullptr, nullptr) ||
        !m_splitter.Attach(this, IDC_RESULT_SPLITTER))
        return FALSE;
    m_splitter.SetMinimums(kMinTreeWidth, kMinViewWidth);
    m_splitter.AddFirstPane(IDC_RESULT_TREE);
    m_splitter.AddSecondPane(AFX_IDW_PANE_FIRST);
    if (CCorvessaView* view = GetView())
        view->SetFolderTree(&m_tree);
    InitialUpdateFrame(&m_document, FALSE);
    // The source dialog's custom formats work on this window's document.
    SetActiveViewDocumentSource(this);
    SetMessageText(m_doc.m_engine.GetSourcePathText());
    return TRUE;
}

CCorvessaView* CResultFrame::GetView() const
{
    return dynamic_cast<CCorvessaView*>(GetActiveView());
}

void CResultFrame::RecalcLayout()
{
    CFrameWnd::RecalcLayout();
    HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    if (!pane || !m_tree.GetSafeHwnd() || !m_splitter.GetSafeHwnd())
        return;
    // The base gave the view the whole band between the bars: split it.
    RECT band{};
    ::GetWindowRect(pane, &band);
    ::ScreenToClient(m_hWnd, (POINT*)&band.left);
    ::ScreenToClient(m_hWnd, (POINT*)&band.right);
    const int height = band.bottom > band.top ? band.bottom - band.top : 0;
    const int width = band.right - band.left;
    if (m_treeWidth > width - kSplitterWidth - kMinViewWidth)
        m_treeWidth = width - kSplitterWidth - kMinViewWidth;
    if (m_treeWidth < kMinTreeWidth)
        m_treeWidth = kMinTreeWidth;
    const int viewLeft = m_treeWidth + kSplitterWidth;
    m_tree.MoveWindow(0, band.top, m_treeWidth, height, TRUE);
    m_splitter.MoveWindow(m_treeWidth, band.top, kSplitterWidth, height, TRUE);
    ::MoveWindow(pane, viewLeft, band.top, width > viewLeft ? width - viewLeft : 0, height, TRUE);
}

LRESULT CResultFrame::OnSplitterMoved(WPARAM wParam, LPARAM)
{
    m_treeWidth += (int)(LONG)wParam;
    RecalcLayout();
    return 0;
}

void CResultFrame::ChooseSource()
{
    CSourceDriveDlg dialog(this);
    dialog.m_engine = &m_doc.m_engine;
    if (dialog.DoModal() != IDOK || dialog.m_chosen < 0)
        return;
    // Logical drives (also CD, DVD and UDF ones), or a hard disk; a backup
    // file named in the dialog is what the source is read through.
    CString backup = dialog.m_backupPath;
    backup.Trim();
    if (dialog.m_mode == 1 || dialog.m_mode == 6)
        OpenDriveSource((char)dialog.m_chosen, backup);
    else if (dialog.m_mode == 2)
        OpenDiskSource(dialog.m_chosen, backup);
}

CCorvessaDoc* CResultFrame::GetActiveViewDocument()
{
    return &m_doc;
}

namespace {
BOOL OpenLetter(CCorvessaDoc&, int letter, const char* backupPath)
{
    return OpenLogicalDriveSource((char)letter, backupPath);
}

// The disk as a physical source; the document asks for its partition, or
// the backup file gives it.
BOOL OpenDisk(CCorvessaDoc& doc, int number, const char* backupPath)
{
    CRecoveryEngine& engine = doc.m_engine;
    CDiskVolume* volume = engine.GetVolume();
    doc.ClearResults();
    engine.ResetSource();
    if (!volume || number < 0 || number > 255)
        return FALSE;
    volume->ResetSourceState(FALSE);
    volume->m_firstFatOnly = doc.m_fatCopyMode;
    char device[32];
    snprintf(device, sizeof device, "\\\\.\\PHYSICALDRIVE%d", number);
    engine.SetSource(SOURCE_PHYSICAL, number + 1, device);
    SetBackupSource(*volume, backupPath);
    if (volume->m_entrySource == 1) {
        // The backup holds the partition's place: the volume opens it.
        doc.m_volume = volume;
        if (volume->OpenSource(device, SOURCE_PHYSICAL) != 1)
            return FALSE;
    } else {
        doc.m_partitionChosen = 0;
        if (!doc.OpenSourceWithPartitions())
            return FALSE;
        volume = doc.m_volume;
        if (!volume)
            return FALSE;
    }
    CWaitCursor wait;
    volume->LoadAllocationTables();
    engine.ListFolderInto(volume->m_rootLocation, doc.m_rootEntries);
    return TRUE;
}

// NTFS folders no longer index their deleted files: the folder walk and the
// lost-record scan find them, and the root's join its list (the folders'
// join theirs as they are listed). A cancelled scan leaves the live listing.
void AddDeletedNtfsFiles(CCorvessaDoc& doc)
{
    const CDiskVolume* volume = doc.m_volume;
    if (!volume || volume->m_fsCode != FS_NTFS || volume->m_entrySource == 1 || doc.m_partitionChosen == 1)
        return;
    if (!doc.RunLostRecordFlow()) {
        doc.m_rootEntries.RemoveAll();
        doc.ListRootForFlow();
    }
}
} // namespace

BOOL CResultFrame::OpenDriveSource(char letter, const char* backupPath)
{
    return ReplaceSource(&OpenLetter, (unsigned char)letter, backupPath);
}

BOOL CResultFrame::OpenDiskSource(int number, const char* backupPath)
{
    return ReplaceSource(&OpenDisk, number, backupPath);
}

BOOL CResultFrame::ReplaceSource(BOOL (*open)(CCorvessaDoc& doc, int which, const char* backupPath), int which,
                                 const char* backupPath)
{
    // No thumbnail is drawn from the volume while it changes source; the tree
    // and the view drop the old lists before the document clears them.
    if (CCorvessaView* view = GetView())
        view->StopThumbnails();
    m_doc.SetCurrentList(nullptr, 0);
    m_document.UpdateAllViews(nullptr);
    m_tree.DeleteAllItems();
    if (!open(m_doc, which, backupPath ? backupPath : "")) {
        ShowListCount();
        return FALSE;
    }
    AddDeletedNtfsFiles(m_doc);
    m_tree.FillRoot();
    m_doc.SetCurrentList(&m_doc.m_rootEntries, 0);
    m_document.UpdateAllViews(nullptr);
    char text[MAX_PATH + 8];
    snprintf(text, sizeof text, "%s", m_doc.m_engine.GetSourcePathText());
    m_status.SetPaneText(1, text);
    ShowListCount();
    return TRUE;
}

void CResultFrame::ShowListCount()
{
    char text[32] = "";
    if (m_doc.m_currentList)
        snprintf(text, sizeof text, "%d", m_doc.m_currentList->GetCount());
    m_status.SetPaneText(2, text);
}

LRESULT CResultFrame::OnTreeListChanged(WPARAM, LPARAM)
{
    m_document.UpdateAllViews(nullptr);
    ShowListCount();
    return 0;
}

void CResultFrame::OnSourceOpen()
{
    ChooseSource();
}

void CResultFrame::OnAppExit()
{
    DestroyWindow();
}

void CResultFrame::OnClose()
{
    DestroyWindow();
}

int RunResultFrame()
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc)
        return 1;
    CResultFrame frame(*doc);
    if (!frame.CreateFrame())
        return 1;
    CWinApp* app = AfxGetApp();
    if (app)
        app->m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOW);
    MSG msg;
    while (frame.GetSafeHwnd() && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    if (app)
        app->m_pMainWnd = nullptr;
    return 0;
}
