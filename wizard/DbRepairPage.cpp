/*
 * Runs the wizard page where found database objects are checked, viewed, given table definitions
 * and written out. Selection messages from the tree lead to ShowSelected, which rebuilds the
 * record list. The table and definition dialogs end in the same call, so an edited definition
 * shows at once. Repair hands the checked objects to the repair dialog, while Scan records the
 * wanted engine and gives control to the scan page. The document holds the objects, definitions
 * and current list that these steps share, so the methods check for a missing document before
 * using it.
 */
#include "wizard/DbRepairPage.h"

#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/DbTableDef.h"
#include "database/DbTableExtractor.h"
#include "database/ui/DbDocumentServices.h"
#include "database/ui/DbEngineChoice.h"
#include "database/ui/DbRecordListDlg.h"
#include "database/ui/DbRepairDlg.h"
#include "database/ui/DbTableListDlg.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/DbScanPage.h"
#include "wizard/PageFurniture.h"
#include "wizard/saving/LastDestination.h"

#include <algorithm>
#include <span>
#include <string>

namespace {

const COLORREF kMessageBackground = RGB(188, 214, 239);
const UINT IDS_DB_REPAIR_MESSAGE = 61404;
const UINT IDS_DB_OTHER_ENGINE_QUESTION = 51438;

// The folder of a destination: the destination itself when it is one, else
// the folder of the file.
CString FolderOf(const CString& path)
{
    // Cuts after the last backslash and keeps it: "T:\out\a.csv" gives "T:\out\" and "T:\" stays
    // "T:\". A folder must therefore end in a backslash to come back whole, and text without one
    // gives an empty string.
    const std::string& text = path.Str();
    size_t slash = text.find_last_of('\\');
    return slash == std::string::npos ? CString() : CString(text.substr(0, slash + 1));
}

} // namespace

// Done has no entry here because OnCommand handles it before the map is consulted.
BEGIN_MESSAGE_MAP(CDbRepairPage, CWizardPage)
    ON_MESSAGE(WM_DBOBJECT_SELECTED, OnObjectSelected)
    ON_BN_CLICKED(kRepairId, OnRepair)
    ON_BN_CLICKED(kScanId, OnScan)
    ON_BN_CLICKED(kTablesId, OnTables)
    ON_BN_CLICKED(kRecordsId, OnRecords)
    ON_NOTIFY(NM_DBLCLK, kTreeId, OnTreeDoubleClick)
END_MESSAGE_MAP()

CDbRepairPage::CDbRepairPage(CWnd* parent) : CWizardPage(IDD, parent) {}

void CDbRepairPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, kMessageId, m_message);
    DDX_Control(dx, kTreeId, m_tree);
    DDX_Control(dx, kListId, m_list);
    DDX_Control(dx, kEngineId, m_engines);
}

BOOL CDbRepairPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A high word of 0 is BN_CLICKED, so other notifications from the same controls go on to the
    // base class.
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == kDoneId) {
        SendPageCommand(this, kDoneId);
        return TRUE;
    }
    return CWizardPage::OnCommand(wParam, lParam);
}

BOOL CDbRepairPage::OnInitDialog()
{
    // Has to come first: the base call runs the data exchange that binds the message, tree, list
    // and engine controls used below.
    CWizardPage::OnInitDialog();
    CCorvessaDoc* document = GetDocument();
    PlaceHelpAndLogo(this, m_help, m_logo);
    m_message.SetBkColor(kMessageBackground);
    m_message.SetWindowPos(nullptr, 46, 120, 380, 32, SWP_NOZORDER | SWP_NOACTIVATE);
    m_message.SetWindowText(LoadStringText(IDS_DB_REPAIR_MESSAGE).c_str());
    m_tree.SetWindowPos(nullptr, 46, 166, 200, 306, SWP_NOZORDER | SWP_NOACTIVATE);
    m_list.SetWindowPos(nullptr, 275, 166, 470, 306, SWP_NOZORDER | SWP_NOACTIVATE);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.m_document = document;
    m_tree.m_document = document;
    PlaceSkinButton(this, m_scan, {kScanId, IDB_SCAN_U, IDB_SCAN_D, IDB_SCAN_F, 632, 114, IDB_SCAN_X});
    PlaceSkinButton(this, m_repair, {kRepairId, IDB_REPAIR_U, IDB_REPAIR_D, IDB_REPAIR_F, 250, 495, IDB_REPAIR_X});
    PlaceBackButton(this, m_back, 420);
    PlaceSkinButton(this, m_done, {kDoneId, IDB_DONE_U, IDB_DONE_D, IDB_DONE_F, 590, 495});

    // The engine of the objects found, else the document's.
    int engine = document ? (int)document->m_dbEngine : 0;
    // One object is enough to tell the engine, since the collections hold objects of a single
    // engine; deleted objects count only when there are no normal ones.
    if (document && document->m_dbNormalObjects.GetCount() > 0)
        engine = DbObjectEngine(*document, document->m_dbNormalObjects.GetAt(0));
    else if (document && document->m_dbDeletedObjects.GetCount() > 0)
        engine = DbObjectEngine(*document, document->m_dbDeletedObjects.GetAt(0));
    int chosen = -1;
    std::span<const DbEngineChoice> choices = DbEngineChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        int row = m_engines.AddString(choices[i].name);
        m_engines.SetItemData(row, (DWORD_PTR)choices[i].engineType);
        // The first matching row wins. If rows 4, 5 and 6 shared the engine type, row 4 would be
        // selected, whichever version was scanned before.
        if (choices[i].engineType == engine && chosen < 0)
            chosen = row;
    }
    // Without a match, chosen is still -1 and becomes 0, the first row.
    chosen = std::max(chosen, 0);
    m_engines.SetCurSel(chosen);

    m_tree.Populate();
    SetWindowEnabledAndRedraw(&m_repair, FALSE);
    // These frames repeat the tree and list rectangles set above, so a change of layout must be
    // made in both places.
    AddFrameRect(46, 166, 200, 306);
    AddFrameRect(275, 166, 470, 306);
    return TRUE;
}

// Item data can't identify the row because it holds just the engine type, which several rows may
// share. The result points into the shared choice table and isn't the caller's to free; it is null
// when no row is selected.
const DbEngineChoice* CDbRepairPage::GetChosenChoice() const
{
    // The row's text names the choice (Sybase has one row per version family).
    int row = m_engines.GetCurSel();
    if (row < 0)
        return nullptr;
    CString text;
    m_engines.GetLBText(row, text);
    for (const DbEngineChoice& choice : DbEngineChoices())
        if (text == CString(choice.name))
            return &choice;
    return nullptr;
}

// Returns 0 when no row is selected, which Scan takes as nothing to do.
int CDbRepairPage::GetChosenEngine() const
{
    int row = m_engines.GetCurSel();
    return row < 0 ? 0 : (int)m_engines.GetItemData(row);
}

LRESULT CDbRepairPage::OnObjectSelected(WPARAM wParam, LPARAM)
{
    // Asks the tree for its checks instead of looking at the record, because selecting and
    // checking are separate: a selected but unchecked object leaves Repair disabled.
    SetWindowEnabledAndRedraw(&m_repair, m_tree.HasCheckedObject() ? TRUE : FALSE);
    ShowSelected(reinterpret_cast<CFileRecord*>(wParam));
    return 0;
}

void CDbRepairPage::ShowSelected(CFileRecord* record)
{
    CCorvessaDoc* document = GetDocument();
    m_selected = record;
    if (HWND records = ::GetDlgItem(m_hWnd, kRecordsId))
        ::EnableWindow(records, record ? TRUE : FALSE);
    const CDbObjectPages* object = record ? FindDbObjectPages(record) : nullptr;
    // A definition is looked up only for a record that has object pages; otherwise the list stays
    // cleared and the document's current list is unset.
    const CDbTableDef* def = document && object ? FindDbTableInfo(*document, record) : nullptr;
    m_list.Clear();
    m_list.BuildColumns();
    if (def) {
        document->SetCurrentList(&document->m_dbNormalObjects, 0);
        // The object is read by the engine that found it; selecting it changes no engine type.
        m_list.ShowObject(record, def, DbObjectEngine(*document, record));
    } else if (document) {
        document->SetCurrentList(nullptr, 0);
    }
    m_list.Invalidate();
}

void CDbRepairPage::EditTables()
{
    CDbTableListDlg dialog(this);
    dialog.m_document = GetDocument();
    dialog.DoModal();
    // Runs whatever the dialog returned, so the list is read again under the definitions as they
    // now stand.
    ShowSelected(m_selected);
}

void CDbRepairPage::ChooseDefinition()
{
    CCorvessaDoc* document = GetDocument();
    // The double click arrives here too, without passing the button that is disabled while nothing
    // is selected.
    if (!document || !m_selected)
        return;
    // The list lets the object go while the dialog reads it.
    m_list.Clear();
    ChooseDbObjectDefinition(*document, m_selected, this);
    ShowSelected(m_selected);
}

void CDbRepairPage::OnTreeDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    ChooseDefinition();
}

void CDbRepairPage::Repair()
{
    CCorvessaDoc* document = GetDocument();
    if (!document || !m_tree.HasCheckedObject())
        return;
    // Mode and destination go in as the form's starting values and come back as the user's choice.
    // Cancelling returns before the shared destination is touched.
    int mode = DB_OUTPUT_CSV;
    CString destination = LastDestinationFolder();
    if (!ChooseDbOutput(*document, mode, destination, nullptr))
        return;
    // The shared destination stays a folder (one output file leaves its folder).
    LastDestinationFolder() = FolderOf(destination);
    CFileRecordList checked;
    m_tree.GetCheckedObjects(checked);
    CDbRepairDlg dialog;
    dialog.m_document = document;
    dialog.m_outputPath = destination;
    // The dialog gets a pointer to this local list, which lives until DoModal has returned.
    dialog.m_records = &checked;
    dialog.m_mode = mode;
    dialog.DoModal();
}

void CDbRepairPage::Scan()
{
    CCorvessaDoc* document = GetDocument();
    const int engine = GetChosenEngine();
    if (!document || !engine)
        return;
    CFileRecord* first = document->m_dbNormalObjects.GetCount() > 0 ? document->m_dbNormalObjects.GetAt(0)
                                                                     : document->m_dbDeletedObjects.GetAt(0);
    // With Oracle objects found and SQL Server chosen, the question appears; with Oracle chosen
    // again, the scan goes ahead and the objects stay.
    if (first && DbObjectEngine(*document, first) != engine) {
        // Objects of two engines cannot share the collections.
        CString text;
        text.Format(LoadStringText(IDS_DB_OTHER_ENGINE_QUESTION).c_str(), DbEngineName(engine));
        if (PromptMessage(IDS_DB_OTHER_ENGINE_QUESTION, text.Str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // The list and the document's current list let go of the objects before they are cleared,
        // so neither refers to a removed record.
        m_list.Clear();
        document->SetCurrentList(nullptr, 0);
        ClearDbObjects(*document);
    }
    // Other engines leave the stored Sybase version as it was.
    if (const DbEngineChoice* choice = GetChosenChoice(); choice && engine == DB_ENGINE_SYBASE)
        document->m_dbSybaseVersion = choice->sybaseVersion;
    // The request must be in place before the send, because the scan page otherwise has no engine
    // to scan for. The send must stay the last statement, as the page's members can't be relied on
    // afterwards.
    CDbScanPage::RequestScan(engine);
    // The frame replaces this page inside the send.
    SendPageCommand(this, kScanId);
}
