#include "wizard/LostDriveListPage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/SourcePageLayout.h"

#include <cstring>
#include <string>

namespace {
const size_t kPhysicalPrefixLength = 17; // "\\.\PHYSICALDRIVE"
}

int PhysicalDriveValue(const char* devicePath)
{
    if (!devicePath || strlen(devicePath) < kPhysicalPrefixLength)
        return 1;
    // Decimal digits only, kept to the low 8 bits as they are read.
    unsigned number = 0;
    for (const char* p = devicePath + kPhysicalPrefixLength; *p >= '0' && *p <= '9'; ++p)
        number = (number * 10 + (unsigned)(*p - '0')) & 0xFFFFu;
    return (int)(number & 0xFF) + 1;
}

CLostDriveListPage::CLostDriveListPage(CWnd* parent) : CWizardPage(kTemplate, parent) {}

BEGIN_MESSAGE_MAP(CLostDriveListPage, CWizardPage)
    ON_COMMAND(CLostDriveListPage::kNextCommand, OnNext)
    ON_NOTIFY(LVN_ITEMCHANGED, CLostDriveListPage::kDriveListId, OnDriveChanged)
    ON_NOTIFY(NM_DBLCLK, CLostDriveListPage::kDriveListId, OnDriveDoubleClick)
END_MESSAGE_MAP()

BOOL CLostDriveListPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

void CLostDriveListPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kNextCommand, m_next);
    DDX_Control(dx, kPageLogoId, m_logo);
    DDX_Control(dx, kPageHelpId, m_help);
    DDX_Control(dx, kPageBackId, m_back);
    DDX_Control(dx, kDriveListId, m_driveList);
    DDX_Control(dx, kPageTextId, m_pageText);
}

BOOL CLostDriveListPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceBackButton(this, m_back, 420);
    PlaceSkinButton(this, m_next, {(int)kNextCommand, IDB_NEXT_U, IDB_NEXT_D, IDB_NEXT_F, 590, 495, IDB_NEXT_X});
    m_next.EnableWindow(FALSE);
    PlaceHelpAndLogo(this, m_help, m_logo);
    PreparePageText(this, m_pageText, IDR_RTF_LOST_DRIVES);
    m_driveList.SetWindowPos(nullptr, kListLeft, kListTop, kListWidth, kListHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    m_driveList.Init();
    AddFrameRect(kListLeft, kListTop, kListWidth, kListHeight);
    return TRUE;
}

void CLostDriveListPage::Next()
{
    const char* selected = m_driveList.GetSelectedDevice();
    CCorvessaDoc* document = GetDocument();
    if (!selected || !document)
        return;
    // The list's entry may go with the page: keep a copy.
    std::string device = selected;
    CRecoveryEngine& engine = document->m_engine;
    document->ClearResults();
    engine.ResetSource();
    if (CDiskVolume* volume = engine.GetVolume())
        volume->ResetSourceState(FALSE);
    engine.SetSource(SOURCE_PHYSICAL, PhysicalDriveValue(device.c_str()), device.c_str());
    SendPageCommand(this, kNextCommand);
}

void CLostDriveListPage::OnDriveChanged(NMHDR*, LRESULT* result)
{
    SetWindowEnabledAndRedraw(&m_next, TRUE);
    *result = 0;
}

void CLostDriveListPage::OnDriveDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    Next();
}
