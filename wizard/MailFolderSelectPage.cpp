#include "wizard/MailFolderSelectPage.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/DriveSelectPage.h"
#include "wizard/SourcePageLayout.h"

namespace {

// The drive list of this page is shorter than the drive page's.
constexpr int kDriveListHeight = 250;

} // namespace

CMailFolderSelectPage::CMailFolderSelectPage(CWnd* parent) : CWizardPage(kTemplate, parent) {}

BEGIN_MESSAGE_MAP(CMailFolderSelectPage, CWizardPage)
    ON_COMMAND(CMailFolderSelectPage::kScanCommand, OnScan)
    ON_COMMAND(CMailFolderSelectPage::kExplorerViewCommand, OnExplorerView)
    ON_NOTIFY(LVN_ITEMCHANGED, CMailFolderSelectPage::kDriveListId, OnDriveChanged)
    ON_NOTIFY(NM_DBLCLK, CMailFolderSelectPage::kDriveListId, OnDriveDoubleClick)
END_MESSAGE_MAP()

UINT CMailFolderSelectPage::PageTextOfMode(DWORD mode)
{
    switch (mode) {
    case 1019: return IDR_RTF_BECKY;
    case 1020: return IDR_RTF_OUTLOOK_EXPRESS;
    case 1021: return IDR_RTF_THUNDERBIRD;
    case 1022: return IDR_RTF_EUDORA;
    case 1064: return IDR_RTF_OUTLOOK;
    default: return 0;
    }
}

BOOL CMailFolderSelectPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

void CMailFolderSelectPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kExplorerViewCommand, m_explorerView);
    DDX_Control(dx, kScanCommand, m_scan);
    DDX_Control(dx, kPageLogoId, m_logo);
    DDX_Control(dx, kPageHelpId, m_help);
    DDX_Control(dx, kDriveListId, m_driveList);
    DDX_Control(dx, kPageTextId, m_pageText);
    DDX_Control(dx, kPageBackId, m_back);
}

BOOL CMailFolderSelectPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceHelpAndLogo(this, m_help, m_logo);
    PlaceBackButton(this, m_back, 420);
    PlaceSkinButton(this, m_scan, {(int)kScanCommand, IDB_SCAN_U, IDB_SCAN_D, IDB_SCAN_F, 590, 495, IDB_SCAN_X});
    CCorvessaDoc* document = GetDocument();
    PreparePageText(this, m_pageText, PageTextOfMode(document ? document->m_mode : 0));
    m_driveList.SetWindowPos(nullptr, kListLeft, kListTop, kListWidth, kDriveListHeight,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    m_driveList.InitList();
    PlaceSkinButton(this, m_explorerView,
                    {(int)kExplorerViewCommand, IDB_EXPLORER_U, IDB_EXPLORER_D, IDB_EXPLORER_F, 70, 420});
    m_scan.EnableWindow(FALSE);
    AddFrameRect(kListLeft, kListTop, kListWidth, kDriveListHeight);
    return TRUE;
}

void CMailFolderSelectPage::Scan()
{
    if (OpenLogicalDriveSource(m_driveList.GetSelectedDriveLetter()))
        SendPageCommand(this, kScanCommand);
}

void CMailFolderSelectPage::OnExplorerView()
{
    SendPageCommand(this, kExplorerViewCommand);
}

void CMailFolderSelectPage::OnDriveChanged(NMHDR*, LRESULT* result)
{
    SetWindowEnabledAndRedraw(&m_scan, TRUE);
    *result = 0;
}

void CMailFolderSelectPage::OnDriveDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    Scan();
}
