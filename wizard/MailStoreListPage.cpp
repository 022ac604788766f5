/*
 * Presents the document's current file list in a virtual list control and opens the mail store
 * behind the row that is picked. The control holds no text: it asks for each visible cell through
 * LVN_GETDISPINFO, and its row number is the index into m_shownList, so the row count must follow
 * the list. Next and a double click both end in Next(), which hands the focused record to the
 * document's entry reader and sends the page command only when the store has opened.
 */
#include "wizard/MailStoreListPage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/PageFurniture.h"
#include "wizard/ResultListState.h"

namespace {

const UINT IDS_CHOOSE_MAIL_FILE = 51289;
const COLORREF kMessageBackground = 0xEFD6BC;
const int kShownColumns = 5;


} // namespace

BEGIN_MESSAGE_MAP(CMailStoreListPage, CWizardPage)
    ON_WM_DESTROY()
    ON_NOTIFY(LVN_GETDISPINFO, CMailStoreListPage::kListId, OnGetDispInfo)
    ON_NOTIFY(LVN_COLUMNCLICK, CMailStoreListPage::kListId, OnColumnClick)
    ON_NOTIFY(LVN_ODFINDITEM, CMailStoreListPage::kListId, OnFindItem)
    ON_NOTIFY(LVN_ITEMCHANGED, CMailStoreListPage::kListId, OnItemChanged)
    ON_NOTIFY(NM_DBLCLK, CMailStoreListPage::kListId, OnDoubleClick)
    ON_COMMAND(CMailStoreListPage::kNextCommand, OnNext)
END_MESSAGE_MAP()

CMailStoreListPage::CMailStoreListPage(CWnd* parent) : CWizardPage(IDD, parent) {}

void CMailStoreListPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kListId, m_list);
    DDX_Control(dx, kMessageId, m_message);
}

BOOL CMailStoreListPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word is 0 for button clicks and menu commands; other notifications go to the base
    // class. The last argument says that this page has a Back button.
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

BOOL CMailStoreListPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceHelpAndLogo(this, m_help, m_logo);
    m_message.SetBkColor(kMessageBackground);
    PlaceInstructionBand(m_message);
    m_message.SetWindowText(LoadStringText(IDS_CHOOSE_MAIL_FILE).c_str());
    m_list.SetWindowPos(nullptr, 46, 150, 705, 322, SWP_NOZORDER);
    PlaceBackButton(this, m_back, 420);
    PlaceSkinButton(this, m_next, {(int)kNextCommand, IDB_NEXT_U, IDB_NEXT_D, IDB_NEXT_F, 590, 495, IDB_NEXT_X});

    m_largeImages.Create(32, 32, ILC_COLOR24 | ILC_MASK, 8, 2);
    m_smallImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 2);
    m_systemImages.Lend(m_list);

    m_columns.Insert(m_list, kShownColumns);
    // FillList has to come first: RefreshList returns at once while m_shownList is null.
    FillList();
    RefreshList();
    // Disabled after the list is filled, so a change reported during filling cannot leave Next
    // enabled. OnItemChanged enables it.
    SetWindowEnabledAndRedraw(&m_next, FALSE);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The same rectangle as the list control's, so a move of one needs a move of the other.
    AddFrameRect(46, 150, 705, 322);
    return TRUE;
}

void CMailStoreListPage::FillList()
{
    CCorvessaDoc* document = GetDocument();
    m_shownList = document ? document->m_currentList : nullptr;
}

void CMailStoreListPage::RefreshList()
{
    if (!m_shownList)
        return;
    CWaitCursor wait;
    // With a count of 0 the control has no rows to ask for while the list is being sorted; the
    // real count comes back afterwards.
    m_list.SetItemCountEx(0, 0);
    m_columns.Sort(*m_shownList, GetDocument());
    m_list.SetItemCountEx(m_shownList->GetCount(), 0);
}

void CMailStoreListPage::SetSortColumn(int column)
{
    ResultSortColumn() = column;
    RefreshList();
}

CFileRecord* CMailStoreListPage::GetRecordAt(int row)
{
    return m_shownList ? m_shownList->GetAt(row) : nullptr;
}

void CMailStoreListPage::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    CCorvessaDoc* document = GetDocument();
    LVITEM& item = ((NMLVDISPINFO*)header)->item;
    // Without a volume no cell text can be produced, and -1 names no row.
    if (!m_shownList || !document || !document->m_volume || item.iItem == -1)
        return;
    if (CFileRecord* record = GetRecordAt(item.iItem))
        m_columns.FillRow(item, record, m_systemImages, [document](const CFileRecord* r, int field, char* text, int size) {
            GetResultCellText(*document, r, field, text, size);
        });
}

void CMailStoreListPage::OnColumnClick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    // Click says whether the order has changed; only then is the list sorted and shown again.
    if (m_shownList && m_columns.Click(((NMLISTVIEW*)header)->iSubItem, m_shownList))
        RefreshList();
}

void CMailStoreListPage::OnFindItem(NMHDR* header, LRESULT* result)
{
    CCorvessaDoc* document = GetDocument();
    if (!m_shownList || !document || !document->m_volume) {
        *result = 0;
        return;
    }
    *result = FindResultRowByPrefix(*document, m_shownList, m_list.GetNextItem(-1, LVNI_FOCUSED),
                                    *(NMLVFINDITEM*)header);
}

void CMailStoreListPage::OnItemChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    // The notification is not examined, so any item change enables Next, and nothing here disables
    // it again. Next() therefore checks for a focused row itself.
    SetWindowEnabledAndRedraw(&m_next, TRUE);
}

void CMailStoreListPage::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    Next();
}

void CMailStoreListPage::Next()
{
    CCorvessaDoc* document = GetDocument();
    // Goes by the focused row rather than the selected one; -1 means there is none.
    int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    CFileRecord* record = row >= 0 ? GetRecordAt(row) : nullptr;
    if (!record || !document)
        return;
    CRecoveryEngine& engine = document->m_engine;
    document->m_entryReader.SetVolume(engine.GetVolume());
    // The reader is opened on the document's own copy, so the pointer it gets does not depend on
    // the list or on this page.
    document->m_currentRecord = *record;
    // A store that does not open leaves the page for another choice.
    if (!document->m_entryReader.Open(&document->m_currentRecord, engine.m_freeTestFatCopy, TRUE))
        return;
    // Last step on purpose: the frame may remove the page inside this call, so no member may be
    // touched after it.
    SendPageCommand(this, kNextCommand);
}

void CMailStoreListPage::OnDestroy()
{
    CWizardPage::OnDestroy();
    // Child windows still exist during WM_DESTROY, so the lent image lists can be taken back from
    // the control here.
    m_systemImages.GiveBack(m_list);
    m_largeImages.DeleteImageList();
    m_smallImages.DeleteImageList();
    m_shownList = nullptr;
    m_columns.Forget();
}
