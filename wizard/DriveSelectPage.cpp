/*
 * Lets the user pick a logical drive and turns it into the document's opened source volume. The
 * Scan button and a double-click both end in Scan(), which calls OpenLogicalDriveSource and sends
 * the scan command only when that succeeds, so on failure the page stays. The results are passed
 * on through the document: its volume pointer and its root listing. The Scan button stays disabled
 * until the list reports a change.
 */
#include "wizard/DriveSelectPage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/SourcePageLayout.h"

#include <cstdio>

CDriveSelectPage::CDriveSelectPage(CWnd* parent) : CWizardPage(kTemplate, parent) {}

BEGIN_MESSAGE_MAP(CDriveSelectPage, CWizardPage)
    ON_COMMAND(CDriveSelectPage::kScanCommand, OnScan)
    ON_NOTIFY(LVN_ITEMCHANGED, CDriveSelectPage::kDriveListId, OnDriveChanged)
    ON_NOTIFY(NM_DBLCLK, CDriveSelectPage::kDriveListId, OnDriveDoubleClick)
END_MESSAGE_MAP()

BOOL CDriveSelectPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A high word of 0 marks a button click or menu command; other control notifications go
    // straight to the base class.
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

void CDriveSelectPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kScanCommand, m_scan);
    DDX_Control(dx, kPageLogoId, m_logo);
    DDX_Control(dx, kPageHelpId, m_help);
    DDX_Control(dx, kPageBackId, m_back);
    DDX_Control(dx, kDriveListId, m_driveList);
    DDX_Control(dx, kPageTextId, m_pageText);
}

BOOL CDriveSelectPage::OnInitDialog()
{
    // The base call comes first because it runs the data exchange that attaches the controls
    // placed below.
    CWizardPage::OnInitDialog();
    PlaceBackButton(this, m_back, 420);
    PlaceSkinButton(this, m_scan, {(int)kScanCommand, IDB_SCAN_U, IDB_SCAN_D, IDB_SCAN_F, 590, 495, IDB_SCAN_X});
    m_scan.EnableWindow(FALSE);
    PlaceHelpAndLogo(this, m_help, m_logo);
    CCorvessaDoc* document = GetDocument();
    bool deletedFiles = document && document->m_mode == kDeletedFilesMode;
    PreparePageText(this, m_pageText, deletedFiles ? IDR_RTF_CHOOSE_DRIVE : IDR_RTF_CHOOSE_DRIVE_RECENT);
    m_driveList.SetWindowPos(nullptr, kListLeft, kListTop, kListWidth, kListHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    m_driveList.InitList();
    AddFrameRect(kListLeft, kListTop, kListWidth, kListHeight);
    return TRUE;
}

void SetBackupSource(CDiskVolume& volume, const char* backupPath)
{
    volume.m_backupPath = backupPath;
    // The boot area, the folders and the entries' extents come from the file.
    const int on = volume.m_backupPath.IsEmpty() ? 0 : 1;
    volume.m_bootFromBackup = volume.m_contentFromBackup = volume.m_entrySource = on;
}

BOOL OpenLogicalDriveSource(char letter, const char* backupPath)
{
    CCorvessaDoc* document = GetDocument();
    if (!letter || !document)
        return FALSE;
    CRecoveryEngine& engine = document->m_engine;
    CDiskVolume* volume = engine.GetVolume();
    // Results and source are cleared before the volume is checked, so even a FALSE for a missing
    // volume leaves the document emptied.
    document->ClearResults();
    engine.ResetSource();
    if (!volume)
        return FALSE;
    volume->ResetSourceState(FALSE);
    volume->m_firstFatOnly = document->m_fatCopyMode;
    // Exactly the three characters of "E:\" and the terminator.
    char root[4];
    snprintf(root, sizeof root, "%c:\\", letter);
    engine.SetSource(SOURCE_LOGICAL, (unsigned char)letter, root);
    document->m_volume = volume;
    // Null leaves the backup state as the reset above left it, while an empty string switches it
    // off. Either way it is settled before the volume is opened.
    if (backupPath)
        SetBackupSource(*volume, backupPath);
    // The volume reports its own errors; the page stays.
    if (volume->OpenSource(root, SOURCE_LOGICAL) != 1)
        return FALSE;
    CWaitCursor wait;
    volume->LoadAllocationTables();
    engine.ListFolderInto(volume->m_rootLocation, document->m_rootEntries);
    return TRUE;
}

void CDriveSelectPage::Scan()
{
    if (OpenLogicalDriveSource(m_driveList.GetSelectedDriveLetter()))
        SendPageCommand(this, kScanCommand);
}

void CDriveSelectPage::OnDriveChanged(NMHDR*, LRESULT* result)
{
    SetWindowEnabledAndRedraw(&m_scan, TRUE);
    *result = 0;
}

void CDriveSelectPage::OnDriveDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    Scan();
}
