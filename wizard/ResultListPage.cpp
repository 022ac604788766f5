/*
 * Drives an owner-data list of file records: the control stores no row texts, so it asks for them
 * by row number and the answer is read from the list that ShownList() gives. Sorting therefore
 * only reorders those records and sets the item count again. A header click first updates the
 * shared sort state through CResultColumns, then sorts and shows the list. Recovery hands the same
 * document, record list and control to a modal dialog.
 */
#include "wizard/ResultListPage.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "ui/DestFolderBrowser.h"
#include "wizard/RecoverDlg.h"
#include "wizard/ResultListState.h"
#include "wizard/saving/LastDestination.h"

namespace {

// Both ids must match the controls in the page's dialog template, since the message map routes by
// them.
enum : int {
    IDC_LIST = 1034,
    IDC_RECOVER = 1035,
};

const UINT IDS_CHOOSE_DESTINATION = 51237;

} // namespace

BEGIN_MESSAGE_MAP(CResultListPage, CWizardPage)
    ON_NOTIFY(LVN_GETDISPINFO, IDC_LIST, OnGetDispInfo)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST, OnColumnClick)
    ON_NOTIFY(LVN_ODFINDITEM, IDC_LIST, OnFindItem)
    ON_BN_CLICKED(IDC_RECOVER, OnRecoverSelected)
END_MESSAGE_MAP()

CResultListPage::CResultListPage(UINT templateId, CWnd* parent) : CWizardPage(templateId, parent), m_previewer(nullptr)
{
}

void CResultListPage::PrepareListImages()
{
    m_largeImages.Create(32, 32, ILC_COLOR24 | ILC_MASK, 8, 2);
    m_smallImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 2);
    m_systemImages.Lend(m_list);
}

void CResultListPage::InsertListColumns(int shownColumns)
{
    // The call replaces the whole set of extended styles, so the present ones are read and kept.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_columns.Insert(m_list, shownColumns);
}

bool CResultListPage::SortAndShowList()
{
    CFileRecordList* list = ShownList();
    if (!list)
        return false;
    CWaitCursor wait;
    // The count drops to 0 first, so the control has no rows to ask for while their order changes.
    m_list.SetItemCountEx(0, 0);
    m_list.SetHeaderCheck(0, 1);
    m_columns.Sort(*list, m_document);
    m_list.SetItemCountEx(list->GetCount(), 0);
    m_list.SetHeaderCheck(0, 1);
    OnListShown();
    return true;
}

void CResultListPage::SetSortColumn(int columnId)
{
    ResultSortColumn() = columnId;
    SortAndShowList();
}

CFileRecord* CResultListPage::ShownRecordAt(int row) const
{
    CFileRecordList* list = ShownList();
    return list ? list->GetAt(row) : nullptr;
}

void CResultListPage::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    NMLVDISPINFO* info = (NMLVDISPINFO*)header;
    LVITEM& item = info->item;
    CFileRecord* record = nullptr;
    if (m_document && m_document->m_volume)
        record = ShownRecordAt(item.iItem);
    if (record)
        m_columns.FillRow(item, record, m_systemImages, [this](const CFileRecord* r, int field, char* text, int size) {
            GetColumnText(r, field, text, size);
        });
    // FillRow sets item.state to 0 when the state is asked for, so this call comes after it; it
    // also runs when no record was found.
    m_list.OnGetDispInfoCheck(info);
}

void CResultListPage::OnColumnClick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    if (m_columns.Click(((NMLISTVIEW*)header)->iSubItem, ShownList()))
        SortAndShowList();
}

void CResultListPage::OnFindItem(NMHDR* header, LRESULT* result)
{
    *result = m_document ? FindResultRowByPrefix(*m_document, ShownList(), m_list.GetNextItem(-1, LVNI_FOCUSED),
                                                 *(NMLVFINDITEM*)header)
                         : 0;
}

void CResultListPage::OnRecoverSelected()
{
    if (m_list.GetSelectedCount() == 0 || !ShownList())
        return;
    CDestFolderBrowser browser(IDS_CHOOSE_DESTINATION, LastDestinationFolder(), this);
    if (browser.DoModal() != IDOK)
        return;
    // Stored before the recovery dialog opens, so the folder is remembered however that dialog
    // ends.
    LastDestinationFolder() = browser.GetFolderPath();
    CRecoverFilesDlg dialog(this);
    dialog.m_document = m_document;
    dialog.m_recordList = ShownList();
    dialog.m_listView = &m_list;
    dialog.SetDestinationFolder(LastDestinationFolder());
    dialog.DoModal();
}

void CResultListPage::ReleaseListAndPreviewer()
{
    m_systemImages.GiveBack(m_list);
    m_largeImages.DeleteImageList();
    m_smallImages.DeleteImageList();
    // The window may already be gone although the flag is set, so the handle is tested too.
    if (m_previewerCreated && m_previewer.m_hWnd)
        m_previewer.DestroyWindow();
    m_previewerCreated = 0;
}
