#include "wizard/PartitionListPage.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/SourcePageLayout.h"

CPartitionListPage::CPartitionListPage(CWnd* parent) : CWizardPage(IDD, parent) {}

BEGIN_MESSAGE_MAP(CPartitionListPage, CWizardPage)
    ON_COMMAND(CPartitionListPage::kNextCommand, OnNext)
    ON_NOTIFY(LVN_ITEMCHANGED, CPartitionListPage::kListId, OnItemChanged)
    ON_NOTIFY(NM_DBLCLK, CPartitionListPage::kListId, OnDoubleClick)
END_MESSAGE_MAP()

BOOL CPartitionListPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == kPageBackId) {
        // Back lists deleted entries again.
        if (CCorvessaDoc* document = GetDocument())
            document->m_engine.m_listDeleted = 1;
    }
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

void CPartitionListPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kNextCommand, m_next);
    DDX_Control(dx, kPageLogoId, m_logo);
    DDX_Control(dx, kPageHelpId, m_help);
    DDX_Control(dx, kPageBackId, m_back);
    DDX_Control(dx, kListId, m_list);
    DDX_Control(dx, kPageTextId, m_pageText);
}

BOOL CPartitionListPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceBackButton(this, m_back, 420);
    PlaceSkinButton(this, m_next, {(int)kNextCommand, IDB_NEXT_U, IDB_NEXT_D, IDB_NEXT_F, 590, 495, IDB_NEXT_X});
    PlaceHelpAndLogo(this, m_help, m_logo);
    PreparePageText(this, m_pageText, IDR_RTF_PARTITIONS);
    m_list.SetWindowPos(nullptr, kListLeft, kListTop, kListWidth, kListHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    CCorvessaDoc* document = GetDocument();
    m_partitions = document ? &document->m_partitions : nullptr;
    m_list.m_partitions = m_partitions;
    m_list.Init();
    m_next.EnableWindow(FALSE);
    AddFrameRect(kListLeft, kListTop, kListWidth, kListHeight);
    return TRUE;
}

void CPartitionListPage::Next()
{
    CCorvessaDoc* document = GetDocument();
    if (!document || !m_partitions || m_partitions->GetCount() == 0)
        return;
    int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0 || row >= m_partitions->GetCount())
        return;
    CRecoveryEngine& engine = document->m_engine;
    CDiskVolume* volume = engine.GetVolume();
    if (!volume)
        return;
    const CPartitionEntry& entry = m_partitions->GetAt(row);
    volume->m_chosenIndex = row;
    volume->m_partition.CopyFrom(entry);
    // The partition is addressed at its whole 64-bit start.
    volume->m_partitionFixed = 1;
    volume->m_wholeDrive = 1;
    volume->m_baseSector = entry.m_startSector;
    document->m_volume = volume;
    // The volume reports its own errors; the page stays.
    if (volume->OpenSource(engine.GetSourcePathText(), (DWORD)engine.GetSourceKind()) != 1)
        return;
    {
        CWaitCursor wait;
        volume->LoadAllocationTables();
        // Deleted FAT entries are left out of the listings from now on.
        engine.m_listDeleted = 0;
        engine.ListFolderInto(volume->m_rootLocation, document->m_rootEntries);
    }
    SendPageCommand(this, kNextCommand);
}

void CPartitionListPage::OnItemChanged(NMHDR*, LRESULT* result)
{
    SetWindowEnabledAndRedraw(&m_next, TRUE);
    *result = 0;
}

void CPartitionListPage::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    Next();
}
