// The table-definition dialogs offscreen with scripted boxes and file
// dialogs: column lines applied and shown as CREATE TABLE text, one column
// by its dialog, the definitions' New, Edit and Delete, .TBL files saved and
// loaded, and the record list choosing the definition an object is read under.
#include "database/ui/DbColumnDlg.h"
#include "database/ui/DbColumnListDlg.h"
#include "database/ui/DbRecordListDlg.h"
#include "database/ui/DbRecordViewPanel.h"
#include "database/ui/DbTableListDlg.h"

#include "database/DatabaseCore.h"
#include "database/ui/test/OracleObjectScene.h"
#include "platform/win32/TestDrives.h"
#include "resources/resource.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dbscene;

namespace {

std::string ItemText(HWND dialog, int id)
{
    char text[4096] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

void Press(HWND dialog, int id)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

std::vector<std::string> Rows(CListCtrl& list, int column = 0)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows.push_back((const char*)list.GetItemText(i, column));
    return rows;
}

class DbDefinitionDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        GetDbTableList().RemoveAll();
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"), "drive E folder=" + m_dir.Path());
    }
    void TearDown() override
    {
        GetDbTableList().RemoveAll();
        FinishWindowTest();
    }
    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
};

} // namespace

TEST_F(DbDefinitionDialogs, ColumnLinesAppliedAndShownAsCreateTable)
{
    CDbTableDef def;
    CDbColumnListDlg dialog;
    dialog.m_tableDef = &def;
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    std::string created;
    savetest::ModalDriver driver;
    driver.Post([&](HWND hwnd) {
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_TABLE, "");
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_TEXT, "A VARCHAR2(10) NOT NULL\r\nB NUMBER(5,2)\r\nC VARCHAR");
        Press(hwnd, IDC_DB_COLUMNS_APPLY);
        EXPECT_EQ(Rows(dialog.GetList()), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(Rows(dialog.GetList(), 2), (std::vector<std::string>{"10", "5"}));
        EXPECT_EQ(Rows(dialog.GetList(), 3), (std::vector<std::string>{"", "2"}));
        // Two characters keep the columns.
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_TEXT, "X\r");
        Press(hwnd, IDC_DB_COLUMNS_APPLY);
        EXPECT_EQ(def.GetColumnCount(), 2);
        // CREATE TABLE text, applied again, gives the same columns.
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_TABLE, "PRICES");
        Press(hwnd, IDC_DB_COLUMNS_CREATE_TABLE);
        created = ItemText(hwnd, IDC_DB_COLUMNS_TEXT);
        Press(hwnd, IDC_DB_COLUMNS_APPLY);
        EXPECT_EQ(Rows(dialog.GetList()), (std::vector<std::string>{"A", "B"}));
        winui::test::Grab(hwnd, winui::test::GrabPath("db-column-list-272"));
        // A name of 136 characters stops with the message; 135 is taken.
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_TEXT, (std::string(135, 'k') + " INT\r\n" + std::string(136, 'm') + " INT").c_str());
        Press(hwnd, IDC_DB_COLUMNS_APPLY);
        EXPECT_EQ(Rows(dialog.GetList()), std::vector<std::string>{std::string(135, 'k')});
        // An empty table name is not confirmed.
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_TABLE, "");
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_TABLE, "PRICES");
        SetDlgItemText(hwnd, IDC_DB_COLUMNS_OBJECT_ID, "301");
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_NE(created.find("CREATE TABLE PRICES"), std::string::npos) << created;
    EXPECT_STREQ(def.name, "PRICES");
    EXPECT_EQ(def.objectId, 301);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_DB_NAME_TOO_LONG);
    EXPECT_EQ(prompt.Shown()[0].text, "id length is longger than 136");
}

// Add and Edit through the column dialog; an empty name keeps it open.
TEST_F(DbDefinitionDialogs, ColumnsByTheirDialog)
{
    CDbTableDef def;
    CDbColumnListDlg dialog;
    dialog.m_tableDef = &def;
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    savetest::ModalDriver driver;
    driver.Post([&](HWND list) {
        // The column dialog runs inside Add: its actions are posted first.
        driver.Post([&](HWND column) {
            winui::test::Grab(column, winui::test::GrabPath("db-column-273"));
            SendMessage(column, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(IsWindowVisible(column)) << "no name";
            SetDlgItemText(column, IDC_DB_COLUMN_NAME, "QTY");
            SendDlgItemMessage(column, IDC_DB_COLUMN_TYPE, CB_SETCURSEL, 16, 0); // NUMBER
            SetDlgItemText(column, IDC_DB_COLUMN_LENGTH, "8");
            SetDlgItemText(column, IDC_DB_COLUMN_SCALE, "2");
            SendDlgItemMessage(column, IDC_DB_COLUMN_NULLABLE, CB_SETCURSEL, 1, 0);
            SendMessage(column, WM_COMMAND, IDOK, 0);
        });
        driver.Post([&](HWND column) {
            EXPECT_EQ(ItemText(column, IDC_DB_COLUMN_NAME), "QTY");
            EXPECT_EQ(ItemText(column, IDC_DB_COLUMN_LENGTH), "8");
            SetDlgItemText(column, IDC_DB_COLUMN_NAME, "AMOUNT");
            SendMessage(column, WM_COMMAND, IDOK, 0);
        });
        Press(list, IDC_DB_COLUMNS_ADD);
        dialog.GetList().SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        Press(list, IDC_DB_COLUMNS_EDIT);
        SendMessage(list, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    ASSERT_EQ(def.GetColumnCount(), 1);
    const CDbColumnDef* c = def.GetColumn(0);
    EXPECT_STREQ(c->name, "AMOUNT");
    EXPECT_EQ(c->typeCode, 17);
    EXPECT_EQ(c->length, 8);
    EXPECT_EQ(c->scale, 2);
    EXPECT_EQ(c->nullable, 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_DB_COLUMN_NAME_EMPTY);
}

// New, Edit and Delete change the document's definitions at once; a .TBL
// file saved and loaded (the filter also lists *.tbl) gives them back with
// the engine; a file that cannot be read keeps the list.
TEST_F(DbDefinitionDialogs, DefinitionsAndTheirFile)
{
    CCorvessaDoc doc;
    RegisterDatabaseCore(&doc);
    doc.m_dbEngine = DB_ENGINE_SQLSERVER;
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    winui::test::ScriptedFileDialog files;
    RunTool("printf 'not a table file' > '" + m_dir.File("bad.tbl") + "'");
    CDbTableListDlg dialog;
    dialog.m_document = &doc;
    savetest::ModalDriver driver;
    auto defineTable = [&](const char* name, const char* text) {
        driver.Post([=](HWND columns) {
            SetDlgItemText(columns, IDC_DB_COLUMNS_TABLE, name);
            SetDlgItemText(columns, IDC_DB_COLUMNS_TEXT, text);
            Press(columns, IDC_DB_COLUMNS_APPLY);
            SendMessage(columns, WM_COMMAND, IDOK, 0);
        });
    };
    driver.Post([&](HWND tables) {
        defineTable("ORDERS", "ID INT NOT NULL\r\nNAME CHAR(20)");
        driver.Post([](HWND columns) { SendMessage(columns, WM_COMMAND, IDCANCEL, 0); });
        defineTable("ITEMS", "N INT");
        Press(tables, IDC_DB_TABLES_NEW);
        Press(tables, IDC_DB_TABLES_NEW); // cancelled: nothing added
        Press(tables, IDC_DB_TABLES_NEW);
        EXPECT_EQ(Rows(dialog.GetList()), (std::vector<std::string>{"ORDERS", "ITEMS"}));
        // Edit the focused one (the last one added).
        driver.Post([](HWND columns) {
            EXPECT_EQ(ItemText(columns, IDC_DB_COLUMNS_TABLE), "ITEMS");
            SetDlgItemText(columns, IDC_DB_COLUMNS_OBJECT_ID, "77");
            SendMessage(columns, WM_COMMAND, IDOK, 0);
        });
        Press(tables, IDC_DB_TABLES_EDIT);
        EXPECT_EQ(Rows(dialog.GetList(), 1), (std::vector<std::string>{"", "77"}));
        winui::test::Grab(tables, winui::test::GrabPath("db-table-list-271"));
        files.Choose("E:\\defs.tbl");
        Press(tables, IDC_DB_TABLES_SAVE);
        // Delete both, then load them back; the file's engine comes with them.
        for (int row = 0; row < 2; ++row)
            dialog.GetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        Press(tables, IDC_DB_TABLES_DELETE);
        EXPECT_TRUE(Rows(dialog.GetList()).empty());
        doc.m_dbEngine = DB_ENGINE_ORACLE;
        files.Choose("defs.tbl", "db-table-file-open");
        Press(tables, IDC_DB_TABLES_LOAD);
        EXPECT_EQ(Rows(dialog.GetList()), (std::vector<std::string>{"ORDERS", "ITEMS"}));
        EXPECT_EQ(doc.m_dbEngine, (DWORD)DB_ENGINE_SQLSERVER);
        // The unreadable file: a message, the list and the engine stay.
        doc.m_dbEngine = DB_ENGINE_ORACLE;
        files.Choose("E:\\bad.tbl");
        Press(tables, IDC_DB_TABLES_LOAD);
        EXPECT_EQ(Rows(dialog.GetList()), (std::vector<std::string>{"ORDERS", "ITEMS"}));
        EXPECT_EQ(doc.m_dbEngine, (DWORD)DB_ENGINE_ORACLE);
        SendMessage(tables, WM_COMMAND, IDOK, 0);
    });
    dialog.DoModal();
    EXPECT_EQ(files.Left(), 0u);
    EXPECT_TRUE(HostFileExists(m_dir.File("defs.tbl")));
    // The open dialog's *.TBL filter listed the lower-case files.
    EXPECT_EQ(files.Listed(), (std::vector<std::string>{"bad.tbl", "defs.tbl"}));
    ASSERT_EQ(GetDbTableList().GetCount(), 2);
    EXPECT_EQ(GetDbTableList().GetAt(0)->requiredColumns, 1);
    EXPECT_EQ(GetDbTableList().GetAt(1)->objectId, 77);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_DB_TABLE_FILE_UNREADABLE);
}

// The record list shows the object under each definition; the second one
// chosen becomes the object's.
TEST_F(DbDefinitionDialogs, TheRecordListChoosesTheDefinition)
{
    Scene s(30, 3, 3, {Def("WRONG", "NNN"), Def("RIGHT", "NTT")});
    s.Give("WRONG");
    CCorvessaDoc& doc = s.bench.Doc();
    CDbRecordListDlg* shown = nullptr;
    std::vector<std::string> first, second;
    savetest::ModalDriver driver;
    driver.Post([&](HWND hwnd) {
        CListCtrl& defs = shown->GetDefinitions();
        EXPECT_EQ(Rows(defs), (std::vector<std::string>{"WRONG", "RIGHT"}));
        EXPECT_EQ(shown->m_chosenDef, GetDbTableList().GetAt(0));
        EXPECT_EQ(shown->GetRecords().GetItemCount(), 30);
        first = {(const char*)shown->GetRecords().GetItemText(1, 1)};
        defs.SetItemState(0, 0, LVIS_FOCUSED | LVIS_SELECTED);
        defs.SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        EXPECT_EQ(shown->m_chosenDef, GetDbTableList().GetAt(1));
        second = {(const char*)shown->GetRecords().GetItemText(1, 1)};
        winui::test::Grab(hwnd, winui::test::GrabPath("db-record-list-275"));
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    CDbRecordListDlg dialog;
    dialog.m_document = &doc;
    dialog.m_record = s.record;
    shown = &dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(second, std::vector<std::string>{"v1_1"}) << "the list reread under the second definition";
    EXPECT_NE(first, second);
    ASSERT_EQ(dialog.m_chosenDef, GetDbTableList().GetAt(1));

    // Through the helper: OK names the object after the chosen definition.
    driver.Post([](HWND hwnd) {
        HWND defs = GetDlgItem(hwnd, IDC_DB_TABLES_LIST);
        LVITEM off{}, on{};
        off.stateMask = on.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        on.state = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessage(defs, LVM_SETITEMSTATE, 0, (LPARAM)&off);
        SendMessage(defs, LVM_SETITEMSTATE, 1, (LPARAM)&on);
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(ChooseDbObjectDefinition(doc, s.record, nullptr));
    EXPECT_EQ(s.Name(), "RIGHT");
}

// The panel shows its object under the definition the object names, fills
// its owner's width less its margins, and empties on Reset.
TEST_F(DbDefinitionDialogs, TheRecordPanelFollowsItsObject)
{
    Scene s(25, 3, 3, {Def("T", "NTT")});
    CDialog host(IDD_DB_OUTPUT_FORMAT, nullptr);
    ASSERT_TRUE(host.Create(IDD_DB_OUTPUT_FORMAT, nullptr));
    CDbRecordViewPanel panel;
    panel.m_document = &s.bench.Doc();
    ASSERT_TRUE(panel.Create(IDD_DB_RECORD_VIEW, &host));
    panel.ShowWindow(SW_SHOW);
    host.ShowWindow(SW_SHOW);
    panel.m_record = s.record;
    panel.Refresh();
    EXPECT_EQ(panel.GetList().GetItemCount(), 0) << "the object names no definition";
    s.Give("T");
    panel.Refresh();
    EXPECT_EQ(panel.GetList().GetItemCount(), 25);
    EXPECT_STREQ(panel.GetList().GetItemText(3, 1), "v3_1");
    RECT list{};
    ::GetWindowRect(panel.GetList().m_hWnd, &list);
    POINT at{list.left, list.top};
    ::ScreenToClient(panel.m_hWnd, &at);
    panel.SetWindowPos(nullptr, 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
    winui::test::PumpAll();
    ::GetWindowRect(panel.GetList().m_hWnd, &list);
    EXPECT_EQ(list.right - list.left, 400 - 2 * at.x);
    EXPECT_EQ(list.bottom - list.top, 200 - 15 - at.y);
    winui::test::Grab(panel.m_hWnd, winui::test::GrabPath("db-record-view-276"));
    panel.Reset();
    EXPECT_EQ(panel.GetList().GetItemCount(), 0);
    EXPECT_EQ(panel.m_record, nullptr);
    panel.DestroyWindow();
    host.DestroyWindow();
}
