#include "wizard/LostDataSourcePage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/CommCtrl.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/LostDriveListPage.h"
#include "wizard/SourcePageLayout.h"

#include <cstdio>
#include <string>

namespace {
const int kKindLogical = 1;
const int kKindCdrom = 6;
} // namespace

CLostDataSourcePage::CLostDataSourcePage(CWnd* parent) : CWizardPage(kTemplate, parent) {}

BEGIN_MESSAGE_MAP(CLostDataSourcePage, CWizardPage)
    ON_COMMAND(CLostDataSourcePage::kScanCommand, OnScan)
    ON_NOTIFY(TVN_SELCHANGED, CLostDataSourcePage::kDriveTreeId, OnSelectionChanged)
    ON_NOTIFY(NM_DBLCLK, CLostDataSourcePage::kDriveTreeId, OnTreeDoubleClick)
END_MESSAGE_MAP()

BOOL CLostDataSourcePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

BOOL CLostDataSourcePage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->code == HDN_ITEMCHANGED && hdr->idFrom == kHeaderId) {
        // A column was resized.
        m_tree.RecalcColumnsWidth();
        m_tree.Invalidate();
    } else if (hdr) {
        if (HWND parent = ::GetParent(m_hWnd))
            ::SendMessage(parent, WM_NOTIFY, wParam, lParam);
    }
    return CWizardPage::OnNotify(wParam, lParam, result);
}

void CLostDataSourcePage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kScanCommand, m_scan);
    DDX_Control(dx, kPageLogoId, m_logo);
    DDX_Control(dx, kPageHelpId, m_help);
    DDX_Control(dx, kDriveTreeId, m_tree);
    DDX_Control(dx, kPageTextId, m_pageText);
    DDX_Control(dx, kPageBackId, m_back);
}

BOOL CLostDataSourcePage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    HFONT font = (HFONT)SendMessage(WM_GETFONT, 0, 0);
    if (font)
        ::GetObject(font, sizeof m_pageFont, &m_pageFont);
    PlaceBackButton(this, m_back, 420);
    PlaceSkinButton(this, m_scan, {(int)kScanCommand, IDB_SCAN_U, IDB_SCAN_D, IDB_SCAN_F, 590, 495, IDB_SCAN_X});
    PlaceHelpAndLogo(this, m_help, m_logo);
    PreparePageText(this, m_pageText, IDR_RTF_LOST_SOURCE);

    // The tree's header sits on the page directly above it.
    RECT place{kListLeft, kListTop, kListLeft + kListWidth, kListTop + 20};
    m_tree.m_header.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS, place, this, kHeaderId);
    int headerHeight = 20;
    if (m_tree.m_header.GetSafeHwnd()) {
        if (font)
            m_tree.m_header.SendMessage(WM_SETFONT, (WPARAM)font, FALSE);
        CClientDC dc(&m_tree.m_header);
        HGDIOBJ old = font ? ::SelectObject(dc.m_hDC, font) : nullptr;
        headerHeight = dc.GetTextExtent("A", 1).cy + 4;
        if (old)
            ::SelectObject(dc.m_hDC, old);
        m_tree.m_header.SetWindowPos(nullptr, kListLeft, kListTop, kListWidth, headerHeight,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
        m_tree.m_header.ShowWindow(SW_SHOW);
    }
    m_tree.SetWindowPos(nullptr, kListLeft, kListTop + headerHeight, kListWidth, kListHeight - headerHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE);
    m_tree.Init();

    m_scan.EnableWindow(FALSE);
    AddFrameRect(kListLeft, kListTop, kListWidth, kListHeight);
    return TRUE;
}

bool CLostDataSourcePage::OpenLogicalSource(char letter)
{
    CCorvessaDoc* document = GetDocument();
    CRecoveryEngine& engine = document->m_engine;
    CDiskVolume* volume = engine.GetVolume();
    document->ClearResults();
    engine.ResetSource();
    if (!volume)
        return false;
    volume->ResetSourceState(FALSE);
    char root[4];
    snprintf(root, sizeof root, "%c:\\", letter);
    engine.SetSource(SOURCE_LOGICAL, (unsigned char)letter, root);
    document->m_volume = volume;
    // The volume reports its own errors; the page stays.
    if (volume->OpenSource(root, SOURCE_LOGICAL) != 1)
        return false;
    CWaitCursor wait;
    volume->LoadAllocationTables();
    engine.ListFolderInto(volume->m_rootLocation, document->m_rootEntries);
    return true;
}

bool CLostDataSourcePage::OpenPartitionSource(const CVolumeEntry& entry)
{
    CCorvessaDoc* document = GetDocument();
    CRecoveryEngine& engine = document->m_engine;
    CDiskVolume* volume = engine.GetVolume();
    document->ClearResults();
    engine.ResetSource();
    if (!volume)
        return false;
    volume->ResetSourceState(FALSE);
    volume->m_partition.Clear();
    // The disk opens raw, with its own geometry: its sector 0 holds the
    // partition table, not a file system.
    volume->m_partitionFixed = 0;
    volume->m_wholeDrive = 0;
    const char* device = entry.m_deviceName.c_str();
    engine.SetSource(SOURCE_PHYSICAL, PhysicalDriveValue(device), device);
    document->m_volume = volume;
    // The whole 64-bit start and count: partitions beyond 2^32 sectors exist.
    volume->m_partition.m_startSector = entry.m_startSector;
    volume->m_partition.m_sectorCount = entry.m_sectorCount;
    return volume->OpenSource(device, SOURCE_PHYSICAL) == 1;
}

void CLostDataSourcePage::Scan()
{
    const CVolumeEntry* selected = m_tree.GetSelectedVolume();
    if (!selected || !GetDocument())
        return;
    // The tree's entry may go with the page: keep a copy.
    CVolumeEntry entry = *selected;
    bool opened;
    if (entry.m_kind == kKindLogical || entry.m_kind == kKindCdrom) {
        char letter = entry.m_deviceName.empty() ? 0 : entry.m_deviceName[0];
        if (!letter)
            return;
        opened = OpenLogicalSource(letter);
    } else {
        opened = OpenPartitionSource(entry);
    }
    if (opened)
        SendPageCommand(this, kScanCommand);
}

void CLostDataSourcePage::OnSelectionChanged(NMHDR*, LRESULT* result)
{
    SetWindowEnabledAndRedraw(&m_scan, TRUE);
    *result = 0;
}

void CLostDataSourcePage::OnTreeDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    Scan();
}
