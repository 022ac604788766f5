/*
 * Lets the user pick a source drive or disk, or name a backup file. FillList builds the rows for
 * the current m_mode, 1 for drive letters and 2 for physical disks, and the Query methods send
 * each question to the local system or, when m_remote is set, to the engine's remote link.
 * m_rowValues runs parallel to the list rows and turns a selected row into m_chosen. Choose closes
 * the dialog, after which m_mode and m_chosen together describe the source; it may change the mode
 * to 6 on the way.
 */
#include "wizard/SourceDriveDlg.h"

#include "core/ui/WindowHelpers.h"
#include "engine/RecoveryEngine.h"
#include "filetypes/ui/CustomFormatDlg.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinResources.h"
#include "resources/resource.h"
#include "wizard/BackupFileDialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
const UINT IDS_LOGICAL_DRIVES = 51255;
const UINT IDS_HARD_DISKS = 51256;
const UINT IDS_BROWSE_TIP = 51311;
const UINT kRemovableIcon = 133, kFixedIcon = 134, kRamDiskIcon = 422, kCdromIcon = 421;
// These are positions in the image lists, so they must follow the order in which FillImages adds
// the icons.
enum { IMAGE_REMOVABLE = 0, IMAGE_FIXED = 1, IMAGE_RAMDISK = 2, IMAGE_CDROM = 3 };

// Borrowed pointer: whoever registers the object must keep it alive or register null, in which
// case OnCustomFormats does nothing.
IActiveViewDocument* g_activeView = nullptr;

void FillImages(CImageList& images, int size)
{
    if (!images.Create(size, size, ILC_COLOR24 | ILC_MASK, 6, 1))
        return;
    // The RAM disk icon comes before the CD icon, to match positions 2 and 3.
    for (UINT id : {kRemovableIcon, kFixedIcon, kRamDiskIcon, kCdromIcon})
        images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(id)));
}
}

void SetActiveViewDocumentSource(IActiveViewDocument* source)
{
    g_activeView = source;
}

BEGIN_MESSAGE_MAP(CSourceDriveDlg, CDialog)
    ON_NOTIFY(NM_DBLCLK, IDC_SOURCE_LIST, OnListDoubleClick)
    ON_NOTIFY(NM_CLICK, IDC_SOURCE_LIST, OnListClick)
    ON_NOTIFY(TCN_SELCHANGE, IDC_SOURCE_TAB, OnTabChange)
    ON_BN_CLICKED(IDC_SOURCE_SECOND_CHOICE, OnSecondChoice)
    ON_COMMAND(IDC_SOURCE_BROWSE, OnBrowse)
    ON_COMMAND(ID_SOURCE_CUSTOM_FORMATS, OnCustomFormats)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSourceDriveDlg::CSourceDriveDlg(CWnd* parent) : CDialog(IDD_SOURCE_DRIVE, parent) {}

void CSourceDriveDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SOURCE_TAB, m_tab);
    DDX_Control(dx, IDC_SOURCE_LIST, m_list);
    DDX_Text(dx, IDC_SOURCE_BACKUP_PATH, m_backupPath);
    DDX_Control(dx, IDC_SOURCE_BROWSE, m_browse);
}

BOOL CSourceDriveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // -1 means that no row has been chosen; 0 would be the first physical disk.
    m_chosen = -1;
    m_secondChoice = 0;
    if (CWnd* second = GetDlgItem(IDC_SOURCE_SECOND_CHOICE))
        second->ShowWindow(SW_SHOW);
    // Must be read before m_mode is overwritten below, since 3 occurs only as an input and
    // m_remote is what remembers it.
    m_remote = m_mode == 3 ? 1 : 0;
    FillImages(m_largeImages, 32);
    FillImages(m_smallImages, 16);
    // A working remote link offers physical disks alone, so there is a single tab and the mode
    // becomes 2.
    if (m_mode == 3 && m_engine && m_engine->HasRemoteLink()) {
        m_tab.InsertItem(0, LoadStringText(IDS_HARD_DISKS).c_str());
        m_mode = 2;
    } else {
        m_mode = 1;
        m_tab.InsertItem(0, LoadStringText(IDS_LOGICAL_DRIVES).c_str());
        m_tab.InsertItem(1, LoadStringText(IDS_HARD_DISKS).c_str());
    }
    m_tab.SetCurSel(0);
    // The control's earlier lists are kept so that OnDestroy can put them back.
    m_previousLarge = m_list.SetImageList(&m_largeImages, LVSIL_NORMAL);
    m_previousSmall = m_list.SetImageList(&m_smallImages, LVSIL_SMALL);
    CRect client;
    m_list.GetClientRect(&client);
    m_list.InsertColumn(0, "Drive", LVCFMT_LEFT, client.Width());
    // Comes after the mode, m_remote and the image lists are set, as the rows depend on all three.
    FillList();
    m_browse.SetBitmapIds(IDB_BACKUP_BROWSE_U, IDB_BACKUP_BROWSE_D);
    m_browse.SizeToBitmap();
    m_browse.SetToolTipText(1, LoadStringText(IDS_BROWSE_TIP).c_str());
    m_list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateData(FALSE);
    return TRUE;
}

void CSourceDriveDlg::AddRow(const char* text, int image, BYTE value)
{
    // Rows are appended at the end, which keeps each row's index equal to its place in
    // m_rowValues. The value is a drive letter in mode 1 and a zero-based disk number in mode 2.
    m_list.InsertItem(m_list.GetItemCount(), text, image);
    m_rowValues.push_back(value);
}

void CSourceDriveDlg::FillList()
{
    m_list.DeleteAllItems();
    // Cleared together with the list; leftover values would shift every row's meaning.
    m_rowValues.clear();
    if (m_mode == 1) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            char root[4] = {letter, ':', '\\', 0};
            char text[80];
            UINT type = QueryDriveType(root);
            if (type == DRIVE_REMOVABLE) {
                // A: gives "Floppy (A:)" and E: gives "Removable disk (E:)". No volume label is
                // asked for here, unlike the other drive types.
                snprintf(text, sizeof text, letter <= 'B' ? "Floppy (%c:)" : "Removable disk (%c:)", letter);
                AddRow(text, IMAGE_REMOVABLE, (BYTE)letter);
            } else if (type == DRIVE_FIXED || type == DRIVE_CDROM || type == DRIVE_RAMDISK) {
                char label[51] = {};
                // A drive whose volume cannot be read still gets a row, with an empty label before
                // the letter.
                if (!QueryVolumeInformation(root, label, sizeof label, nullptr, 0))
                    label[0] = 0;
                snprintf(text, sizeof text, "%s (%c:)", label, letter);
                AddRow(text,
                       type == DRIVE_FIXED   ? IMAGE_FIXED
                       : type == DRIVE_CDROM ? IMAGE_CDROM
                                             : IMAGE_RAMDISK,
                       (BYTE)letter);
            }
        }
    } else {
        std::string format = LoadStringText(IDS_PHYSICAL_DRIVE_NAME);
        int count = QueryPhysicalDriveCount();
        // The limit of 256 keeps n within the BYTE stored for the row. Names count from 1 and
        // values from 0, so the first disk is shown as 1 and stored as 0.
        for (int n = 0; n < count && n < 256; ++n) {
            char text[80];
            snprintf(text, sizeof text, format.c_str(), n + 1);
            AddRow(text, IMAGE_FIXED, (BYTE)n);
        }
    }
}

UINT CSourceDriveDlg::QueryDriveType(const char* root)
{
    // A result of 0 matches none of the types tested in FillList, so a remote source without an
    // engine lists no drive letters.
    if (m_remote)
        return m_engine ? m_engine->GetRemoteDriveType(root) : 0;
    return m_mode == 1 ? ::GetDriveType(root) : 0;
}

int CSourceDriveDlg::QueryPhysicalDriveCount()
{
    if (m_remote)
        return m_engine ? m_engine->CountRemotePhysicalDisks() : 0;
    return m_mode == 2 && m_engine ? m_engine->GetPhysicalDriveCount() : 0;
}

// Either buffer may be null with size 0: FillList asks only for the label and Choose only for the
// file system name.
BOOL CSourceDriveDlg::QueryVolumeInformation(const char* root, char* label, DWORD labelSize, char* fileSystem,
                                             DWORD fsSize)
{
    if (m_remote)
        return m_engine && m_engine->GetRemoteVolumeInformation(root, label, labelSize, nullptr, nullptr, nullptr,
                                                                 fileSystem, fsSize);
    if (m_mode != 1)
        return FALSE;
    return ::GetVolumeInformation(root, label, labelSize, nullptr, nullptr, nullptr, fileSystem, fsSize);
}

void CSourceDriveDlg::Choose()
{
    int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    // With nothing selected the dialog simply stays open.
    if (row < 0 || (size_t)row >= m_rowValues.size())
        return;
    m_chosen = m_rowValues[(size_t)row];
    // In mode 1 m_chosen is a letter. A: and B: are left out, so no volume query is made for them.
    if (m_mode == 1 && m_chosen != 'A' && m_chosen != 'B') {
        char root[4] = {(char)m_chosen, ':', '\\', 0};
        char fileSystem[32] = {};
        // A CD drive qualifies by type alone, without its volume being read. Other drives need a
        // file system name that begins with "UDF", so a name with a suffix counts too.
        if (QueryDriveType(root) == DRIVE_CDROM ||
            (QueryVolumeInformation(root, nullptr, 0, fileSystem, sizeof fileSystem) &&
             strncmp(fileSystem, "UDF", 3) == 0))
            m_mode = 6;
    }
    EndDialog(IDOK);
}

void CSourceDriveDlg::OnListDoubleClick(NMHDR*, LRESULT* result)
{
    Choose();
    *result = 0;
}

void CSourceDriveDlg::OnListClick(NMHDR* header, LRESULT* result)
{
    auto* item = reinterpret_cast<NMITEMACTIVATE*>(header);
    // Only records the row and leaves the dialog open. A click beside the items carries index -1
    // and keeps the previous choice.
    if (item && item->iItem >= 0 && (size_t)item->iItem < m_rowValues.size())
        m_chosen = m_rowValues[(size_t)item->iItem];
    *result = 0;
}

void CSourceDriveDlg::OnTabChange(NMHDR*, LRESULT* result)
{
    // A remote source keeps the mode set in OnInitDialog.
    if (!m_remote)
        m_mode = m_tab.GetCurSel() == 0 ? 1 : 2;
    // Saves a typed backup path first, because UpdateData(FALSE) below writes m_backupPath back
    // into the box.
    UpdateData(TRUE);
    FillList();
    UpdateData(FALSE);
    *result = 0;
}

void CSourceDriveDlg::OnSecondChoice()
{
    if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0)
        return;
    // Set only once a row is known to be selected, so a press without a selection leaves the flag
    // at 0.
    m_secondChoice = 1;
    Choose();
}

void CSourceDriveDlg::OnBrowse()
{
    UpdateData(TRUE);
    CBackupFileDialog chooser(TRUE, "BUP", "*.BUP", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                              "Backup Files (*.BUP)|*.BUP|All Files (*.*)|*.*||", this);
    // Path and index change together, and only on OK; after Cancel the box gets back what was
    // typed.
    if (chooser.DoModal() == IDOK) {
        m_backupPath = chooser.GetPathName();
        m_backupIndex = chooser.m_backupIndex;
    }
    UpdateData(FALSE);
}

void CSourceDriveDlg::OnCustomFormats()
{
    CCorvessaDoc* document = g_activeView ? g_activeView->GetActiveViewDocument() : nullptr;
    if (!document)
        return;
    CCustomFormatDlg formats(this);
    formats.m_document = document;
    formats.DoModal();
}

void CSourceDriveDlg::OnDestroy()
{
    if (m_list.GetSafeHwnd()) {
        // The control gets its former lists back before ours are deleted, so it is never left with
        // a deleted handle.
        m_list.SetImageList(m_previousLarge, LVSIL_NORMAL);
        m_list.SetImageList(m_previousSmall, LVSIL_SMALL);
    }
    m_largeImages.DeleteImageList();
    m_smallImages.DeleteImageList();
    CDialog::OnDestroy();
}

BOOL CSourceDriveDlg::PreTranslateMessage(MSG* msg)
{
    // Ctrl+Tab is tried first, and a message that switched tabs goes no further.
    if (CycleTabsOnCtrlTab(msg, m_tab))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
