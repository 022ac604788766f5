/*
 * Puts a window around m_map and turns buttons, keys and the context menu into calls on it. The
 * map holds the cluster list, the record and the view; the dialog keeps no copy and asks the map
 * again whenever it sets a button, a caption or a menu item. Button handlers do nothing until the
 * opener has set m_map.m_record, and Refresh has to follow each change of that record. Menu
 * commands do not arrive as messages: ShowMapContextMenu gets the chosen id back and passes it to
 * RunMapCommand.
 */
#include "sectortools/ui/FileFatDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Menu.h"
#include "resources/resource.h"
#include "sectortools/ui/DiskFatDlg.h"
#include "sectortools/ui/FatMapHost.h"

namespace {
const UINT IDS_FILE_FAT_CAPTION = 51359;
}

BEGIN_MESSAGE_MAP(CFileFatDlg, CDialog)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_FAT_LOAD, OnLoad)
    ON_BN_CLICKED(IDC_FAT_SAVE, OnSave)
    ON_BN_CLICKED(IDC_FILE_FAT_WRITE_CHAIN, OnWriteChain)
    ON_BN_CLICKED(IDC_FILE_FAT_CHECK, OnCheck)
    ON_WM_MOUSEWHEEL()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CFileFatDlg::CFileFatDlg(CWnd* parent) : CDialog(IDD_FILE_FAT, parent) {}

// The window has to go here, while the map, edit and button members still exist; the base
// destructor runs after they are gone.
CFileFatDlg::~CFileFatDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

void CFileFatDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FILE_FAT_WRITE_CHAIN, m_writeChainButton);
    DDX_Control(dx, IDC_FAT_SAVE, m_saveButton);
    DDX_Control(dx, IDC_FAT_LOAD, m_loadButton);
    DDX_Control(dx, IDC_FILE_FAT_CHECK, m_checkButton);
}

BOOL CFileFatDlg::OnInitDialog()
{
    // The map and the key edit are created first. The base call then runs DoDataExchange, which
    // attaches the buttons, and only after that can EnableButtons reach them.
    CreateFatMapWindows(this, this, m_map, m_keyEdit, "FileFat", 0);
    CDialog::OnInitDialog();
    EnableButtons();
    ResetTitle();
    m_keyEdit.SetFocus();
    // FALSE keeps the focus just set; TRUE would let the dialog manager move it to a control of
    // its own choice.
    return FALSE;
}

// Writing a chain needs a FAT or FAT32 volume with its tables in memory. The handle tests skip
// buttons that DoDataExchange has not attached yet.
void CFileFatDlg::EnableButtons()
{
    const CDiskVolume* volume = m_map.GetVolume();
    if (m_writeChainButton.m_hWnd)
        m_writeChainButton.EnableWindow(volume && volume->HasAllocationTables() &&
                                        (volume->m_fsCode == FS_FAT || volume->m_fsCode == FS_FAT32));
    if (m_checkButton.m_hWnd)
        m_checkButton.EnableWindow(m_map.CanCheckDocument());
}

void CFileFatDlg::Refresh()
{
    // Without a window the edits are neither asked about nor reset.
    if (!m_hWnd)
        return;
    if (m_writeChainButton.m_hWnd) {
        const CDiskVolume* volume = m_map.GetVolume();
        m_writeChainButton.EnableWindow(volume && volume->HasAllocationTables() &&
                                        (volume->m_fsCode == FS_FAT || volume->m_fsCode == FS_FAT32));
    }
    // This comes before the check button because it resets the map, and CanCheckDocument reads the
    // data through the list that is current then.
    m_map.ConfirmPendingChanges();
    if (m_checkButton.m_hWnd)
        m_checkButton.EnableWindow(m_map.CanCheckDocument());
}

CString CFileFatDlg::GetBaseCaption()
{
    CString caption;
    caption.LoadString(IDS_FILE_FAT_CAPTION);
    if (m_map.m_record) {
        // The document's display name is preferred, the record's own name serves without a
        // document, and a null name gives empty brackets.
        const char* name = m_map.m_doc ? m_map.m_doc->GetDisplayName(m_map.m_record) : m_map.m_record->GetName();
        caption += " - [";
        caption += name ? name : "";
        caption += "]";
    }
    return caption;
}

// Builds on the base caption each time, not on the text now shown, so successive hover texts
// replace one another. An empty text restores the plain caption.
void CFileFatDlg::ShowHoverText(const CString& text)
{
    CString caption = GetBaseCaption();
    if (!text.IsEmpty())
        caption += " - " + text;
    SetWindowText(caption);
}

void CFileFatDlg::OnMapClicked()
{
    // The focus is taken only while this dialog is the foreground window, so a click handled at
    // another time does not pull it away.
    if (::GetForegroundWindow() == m_hWnd && m_keyEdit.m_hWnd)
        m_keyEdit.SetFocus();
}

void CFileFatDlg::OnLoad()
{
    if (m_map.m_record)
        m_map.LoadTable();
}

void CFileFatDlg::OnSave()
{
    if (m_map.m_record)
        m_map.SaveTable();
}

void CFileFatDlg::OnWriteChain()
{
    if (m_map.m_record)
        m_map.WriteChainCommand();
}

void CFileFatDlg::OnCheck()
{
    if (m_map.m_record)
        m_map.CheckDocument();
}

void CFileFatDlg::ShowMapContextMenu(CPoint screen)
{
    CMenu menu;
    if (!m_map.m_record || !menu.LoadMenu(IDR_MENU_FILE_FAT_POPUP))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) {
        menu.DestroyMenu();
        return;
    }
    const UINT grey = MF_BYCOMMAND | MF_GRAYED;
    if (!m_map.PrepareContextMenu(popup))
        popup->EnableMenuItem(ID_FILE_FAT_SCAN_TYPE, grey);
    // The navigation needs a cluster in the current cell and the view's
    // FAT viewer.
    const ULONGLONG cursor = m_map.GetCursor();
    // In a list of 5 the cursor may stand at 5, where no cluster exists; the index test catches
    // that before the cell is read.
    if (!m_map.m_view || cursor >= m_map.m_list.size() || !m_map.IsValidCluster(m_map.GetValue(cursor)))
        for (UINT id : {ID_FILE_FAT_MARK_CHAIN, ID_FILE_FAT_PREDECESSOR, ID_FILE_FAT_SUCCESSOR})
            popup->EnableMenuItem(id, grey);
    if (!m_map.CanCheckDocument())
        popup->EnableMenuItem(IDC_FILE_FAT_CHECK, grey);
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed; 0
    // matches no case in RunMapCommand.
    const UINT command =
        (UINT)popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, this);
    // The popup belongs to the loaded menu, so it must stay until tracking ends. It is released
    // before the command runs, as a command can open windows of its own.
    menu.DestroyMenu();
    RunMapCommand(command);
}

// The cursor is read again after the menu has closed. Past the end of the list GetValue gives 0,
// and the view is tested here too because callers can reach this method without the menu's
// greying.
void CFileFatDlg::RunMapCommand(UINT id)
{
    const ULONGLONG cursor = m_map.GetCursor();
    const DWORD cluster = m_map.GetValue(cursor);
    switch (id) {
    case ID_FILE_FAT_MARK_CHAIN:
        if (m_map.m_view)
            m_map.m_view->FollowChainInFatViewer(cluster, FAT_CHAIN_MARK);
        break;
    case ID_FILE_FAT_PREDECESSOR:
        if (m_map.m_view)
            m_map.m_view->FollowChainInFatViewer(cluster, FAT_CHAIN_PREDECESSOR);
        break;
    case ID_FILE_FAT_SUCCESSOR:
        if (m_map.m_view)
            m_map.m_view->FollowChainInFatViewer(cluster, FAT_CHAIN_SUCCESSOR);
        break;
    case IDC_FILE_FAT_CHECK:
        OnCheck();
        break;
    case ID_FILE_FAT_SCAN_HWP:
        m_map.ScanForHwp();
        break;
    case ID_FILE_FAT_SCAN_BIFF:
        m_map.ScanForBiff();
        break;
    case ID_FILE_FAT_SCAN_PPT:
        m_map.ScanForPpt();
        break;
    case ID_FILE_FAT_SCAN_DOC:
        m_map.ScanForDoc();
        break;
    case ID_FILE_FAT_SCAN_XLS:
        m_map.ScanForXls();
        break;
    case ID_FILE_FAT_SCAN_TYPE:
        m_map.ScanForDetectedType();
        break;
    default:
        break;
    }
}

// The base method is not called, so Enter goes to the map with the focused window, or null, and
// leaves the dialog open.
void CFileFatDlg::OnOK()
{
    HWND focus = ::GetFocus();
    m_map.OnEnter(focus ? CWnd::FromHandle(focus) : nullptr);
}

void CFileFatDlg::OnCancel()
{
    // Escape closes the dialog only when the helper agrees.
    if (EscapeFatMapDialog(this, m_map, m_modal, true))
        CDialog::OnCancel();
}

void CFileFatDlg::OnSize(UINT, int, int)
{
    // A size message can come before OnInitDialog has created the map, when there is nothing to
    // lay out.
    if (m_map.m_hWnd)
        LayOutFatMapDialog(this, m_map, 0,
                           {(UINT)IDC_FAT_LOAD, (UINT)IDC_FAT_SAVE, (UINT)IDC_FILE_FAT_WRITE_CHAIN,
                            (UINT)IDC_FILE_FAT_CHECK});
    Default();
}

BOOL CFileFatDlg::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    m_keyEdit.ForwardWheel(flags, delta, point);
    return (BOOL)Default();
}

void CFileFatDlg::OnShowWindow(BOOL, UINT)
{
    Default();
}
