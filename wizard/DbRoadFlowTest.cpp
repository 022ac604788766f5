// The database road through the wizard frame, offscreen, by clicks: the
// Office menu's Access mode opens an image of Oracle blocks on a test drive,
// page 737 moves on to page 738, Scan runs the range question and the page
// scan, the tree shows the found objects, the list their records (as
// dbprobe reads them), and Repair writes a checked object as CSV to another
// drive.
#include "wizard/DbRepairPage.h"

#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/DbTableExtractor.h"
#include "database/db2/test/Db2DatabaseImage.h"
#include "database/informix/test/InformixPageBuilder.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/sybase/SybaseCatalog.h"
#include "database/sybase/SybaseExtractor.h"
#include "database/sybase/test/SybaseDatabaseImage.h"
#include "database/ui/DbDocumentServices.h"
#include "database/ui/DbOutputFormatDlg.h"
#include "database/ui/DbRepairDlg.h"
#include "engine/CorvessaDoc.h"
#include "engine/DbTableMatching.h"
#include "engine/FileRecordList.h"
#include "database/test/DbProbeRun.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "scans/ClusterScanRangeDlg.h"
#include "scans/DbPageScanDlg.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/DbScanPage.h"
#include "wizard/OfficeFileListPage.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardFrameDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orablk;

namespace {

const std::string& kDbprobe = testdb::DbprobePath();
const int kImageSectors = 4096;

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        if (!part.empty() && part.back() == '\r')
            part.pop_back();
        parts.push_back(part);
    }
    return parts;
}

Row R(uint8_t flag, std::vector<Value> values)
{
    Row r;
    r.flag = flag;
    r.values = std::move(values);
    return r;
}

// Object 301: a text and a number in two blocks, one row deleted; object
// 302: one text, two rows deleted.
void WriteImage(const std::string& path)
{
    std::vector<uint8_t> image((size_t)kImageSectors * 512, 0);
    auto put = [&](uint32_t objectId, uint32_t address, std::vector<Row> rows, size_t sector) {
        Block b;
        b.objectId = objectId;
        b.address = address;
        b.rows = std::move(rows);
        Bytes bytes = Build(b);
        std::copy(bytes.begin(), bytes.end(), image.begin() + (long)(sector * 512));
    };
    put(301, 0x00400001, {R(0x2C, {V("apple"), N(12)}), R(0x2C, {V("pear"), N(7)}), R(0x3C, {V("gone"), N(1)})},
        600);
    put(301, 0x00400002, {R(0x2C, {V("plum"), N(123456)})}, 616);
    put(302, 0x00800001, {R(0x2C, {V("x")}), R(0x3C, {V("y")}), R(0x3C, {V("z")})}, 900);
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)image.data(), (long)image.size());
}

class DbRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_EQ(RunTool("mkdir -p '" + m_dir.File("c") + "' '" + m_dir.File("e/Db") + "' '" + m_dir.File("t") + "'"), 0);
        WriteImage(m_dir.File("e/Db/oracle.mdb"));
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"),
                                                      "drive C type=fixed folder=" + m_dir.File("c") + " fs=NTFS\n"
                                                      "drive E type=fixed folder=" + m_dir.File("e") + " fs=NTFS\n"
                                                      "drive T type=fixed folder=" + m_dir.File("t") + " fs=NTFS\n");
        LastDestinationFolder() = "";
        m_range.Install();
        m_scan.Install();
    }
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        m_scan.Remove();
        m_range.Remove();
        RegisterDbTableMatcher(nullptr);
        GetDbNormalObjects().RemoveAll();
        GetDbDeletedObjects().RemoveAll();
        GetDbTableList().RemoveAll();
        doc.reset();
        m_drives.reset();
    }
    int Page() const { return frame->GetCurrentPageId(); }
    CDbRepairPage* RepairPage() const
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        return entry ? dynamic_cast<CDbRepairPage*>(entry->page) : nullptr;
    }
    void Send(int command)
    {
        frame->SendMessage(WM_COMMAND, 0, (LPARAM)command);
        winui::test::PumpAll();
    }
    void ClickCentre(int id)
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        ASSERT_TRUE(entry && entry->page);
        HWND button = ::GetDlgItem(entry->page->m_hWnd, id);
        ASSERT_NE(button, nullptr) << id;
        RECT r{};
        ::GetClientRect(button, &r);
        winui::test::Click(button, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    // Main menu → file recovery → Office files → Access → the image chosen
    // on page 243 → 737 → 738, by clicks.
    void OpenTheImage(const std::string& name = "oracle.mdb")
    {
        doc = std::make_unique<CCorvessaDoc>();
        RegisterDatabaseCore(doc.get());
        RegisterDbDocumentServices();
        frame = std::make_unique<CWizardFrameDlg>(nullptr);
        ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
        ClickCentre(1002);
        ASSERT_EQ(Page(), IDD_PAGE_RECOVER_MENU);
        ClickCentre(1004);
        ASSERT_EQ(Page(), IDD_PAGE_OFFICE_KIND);
        ClickCentre(2014);
        ASSERT_EQ(Page(), IDD_PAGE_OFFICE_FILES);
        ASSERT_EQ(doc->m_mode, 2014u);
        auto* files = dynamic_cast<COfficeFileListPage*>(frame->GetCurrentEntry()->page);
        ASSERT_NE(files, nullptr);
        CFolderBrowseTree& tree = files->GetTree();
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetItemPath(item) == CString("E:\\"))
                tree.SelectItem(item);
        tree.SelectPath("Db");
        winui::test::PumpAll();
        CFolderFileList& list = files->GetList();
        int row = -1;
        for (int i = 0; i < list.GetRowCount(); ++i)
            if (list.GetRow(i)->name == name.c_str())
                row = i;
        ASSERT_GE(row, 0);
        RECT r{};
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        LPARAM at = MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2);
        ::SendMessage(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessage(list.m_hWnd, WM_LBUTTONUP, 0, at);
        winui::test::PumpAll();
        ClickCentre(COfficeFileListPage::kDoneId);
        // Page 737 reached from 243 scans nothing and moves on at once.
        ASSERT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    }
    // Scan on page 738 with the range question answered by `answer`. Page
    // 737 starts its work by a timer; the start command is posted here
    // before the range question's answer so the answer waits for it.
    void Scan(int answer, bool grab = false)
    {
        HWND button = ::GetDlgItem(RepairPage()->m_hWnd, CDbRepairPage::kScanId);
        ASSERT_NE(button, nullptr);
        // The button's own notification: a click's would come through the queue, after the timer.
        ::SendMessage(RepairPage()->m_hWnd, WM_COMMAND, MAKEWPARAM(CDbRepairPage::kScanId, BN_CLICKED),
                      (LPARAM)button);
        ASSERT_EQ(Page(), IDD_PAGE_DB_SCAN);
        ::PostMessage(frame->GetCurrentEntry()->page->m_hWnd, WM_COMMAND, IDC_SCAN_START, 0);
        savetest::ModalDriver driver;
        driver.Post([this, answer, grab](HWND hwnd) {
            char first[32] = {}, last[32] = {};
            GetDlgItemText(hwnd, IDC_CLUSTER_RANGE_START_EDIT, first, sizeof first);
            GetDlgItemText(hwnd, IDC_CLUSTER_RANGE_END_EDIT, last, sizeof last);
            m_rangeShown = std::string(first) + "-" + last;
            if (grab) {
                winui::test::Grab(hwnd, winui::test::GrabPath("db-range-152"));
                Grab("db-737-scanning");
            }
            SendMessage(hwnd, WM_COMMAND, answer, 0);
        });
        winui::test::PumpAll();
    }
    std::vector<std::string> Children(HTREEITEM root)
    {
        CDbTableTreeCtrl& tree = RepairPage()->GetTree();
        std::vector<std::string> names;
        for (HTREEITEM child = tree.GetChildItem(root); child; child = tree.GetNextSiblingItem(child))
            names.push_back((const char*)tree.GetItemText(child));
        return names;
    }
    HTREEITEM Child(HTREEITEM root, const char* name)
    {
        CDbTableTreeCtrl& tree = RepairPage()->GetTree();
        for (HTREEITEM child = tree.GetChildItem(root); child; child = tree.GetNextSiblingItem(child))
            if (tree.GetItemText(child) == CString(name))
                return child;
        return nullptr;
    }
    // A click on the item's check box (left of its icon) or on its label.
    void ClickItem(HTREEITEM item, bool checkBox)
    {
        CDbTableTreeCtrl& tree = RepairPage()->GetTree();
        RECT r{};
        ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
        UINT flags = 0;
        POINT at{checkBox ? (int)r.left - 24 : (int)r.left + 4, (int)(r.top + r.bottom) / 2};
        tree.HitTest(CPoint(at.x, at.y), &flags);
        ASSERT_TRUE(flags & (checkBox ? TVHT_ONITEMSTATEICON : TVHT_ONITEMLABEL)) << flags;
        winui::test::Click(tree.m_hWnd, at.x, at.y);
        winui::test::PumpAll();
    }
    bool RepairEnabled() const
    {
        return ::IsWindowEnabled(::GetDlgItem(RepairPage()->m_hWnd, CDbRepairPage::kRepairId)) != FALSE;
    }
    void Grab(const char* name) { winui::test::Grab(frame->m_hWnd, winui::test::GrabPath(name)); }
    // Repair with the format chosen in 742 (CSV unless told) and T:\ in the browser.
    void RepairAsCsv(winui::test::ScriptedFolderBrowser& browser, int format = IDC_DB_FORMAT_CSV)
    {
        browser.Choose("T:\\");
        savetest::ModalDriver driver;
        driver.Post([format](HWND hwnd) {
            CheckRadioButton(hwnd, IDC_DB_FORMAT_ACCESS, IDC_DB_FORMAT_CSV, format);
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(format, BN_CLICKED), (LPARAM)GetDlgItem(hwnd, format));
            SendMessage(hwnd, WM_COMMAND, IDOK, 0);
        });
        ClickCentre(CDbRepairPage::kRepairId);
    }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
    CClusterScanRangeDialogs m_range;
    CDbPageScanDialogs m_scan;
    std::string m_rangeShown;
};

} // namespace

TEST_F(DbRoad, TheImageIsScannedShownAndRepairedByClicks)
{
    OpenTheImage();
    CDbRepairPage* page = RepairPage();
    ASSERT_NE(page, nullptr);
    CDbTableTreeCtrl& tree = page->GetTree();
    EXPECT_TRUE(Children(tree.GetNormalRoot()).empty());
    EXPECT_TRUE(Children(tree.GetDeletedRoot()).empty());
    EXPECT_FALSE(RepairEnabled());
    ASSERT_GT(page->GetEngineList().GetCount(), 0);
    page->GetEngineList().SetCurSel(0);
    EXPECT_EQ(page->GetChosenEngine(), DB_ENGINE_ORACLE);
    Grab("db-738-before-scan");

    // Scan: the range dialog offers the flat file's sectors, OK runs the page scan in its dialog.
    Scan(IDOK, true);
    EXPECT_EQ(m_rangeShown, "0-" + std::to_string(kImageSectors - 1));
    ASSERT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    page = RepairPage();
    ASSERT_NE(page, nullptr);
    CDbTableTreeCtrl& found = page->GetTree();
    EXPECT_EQ(Children(found.GetNormalRoot()), (std::vector<std::string>{"N00001", "N00002"}));
    EXPECT_EQ(Children(found.GetDeletedRoot()), (std::vector<std::string>{"D00001", "D00002"}));
    EXPECT_TRUE(found.GetItemState(found.GetNormalRoot(), TVIS_BOLD) & TVIS_BOLD);
    EXPECT_TRUE(found.GetItemState(found.GetDeletedRoot(), TVIS_BOLD) & TVIS_BOLD);
    EXPECT_FALSE(RepairEnabled()) << "a new page starts unchecked";

    // Checking an object checks its root and enables Repair.
    HTREEITEM first = Child(found.GetNormalRoot(), "N00001");
    ASSERT_NE(first, nullptr);
    ClickItem(first, true);
    EXPECT_EQ(found.GetCheckState(first), 2);
    EXPECT_EQ(found.GetCheckState(found.GetNormalRoot()), 2);
    EXPECT_EQ(found.GetCheckState(found.GetDeletedRoot()), 1);
    EXPECT_TRUE(RepairEnabled());

    // Selecting it shows its records as dbprobe reads them.
    std::string image = m_dir.File("e/Db/oracle.mdb");
    std::string rows = testdb::RunProbe(kDbprobe + " rows " + image + " 1 N00001");
    std::vector<std::string> lines = Split(rows, '\n');
    ASSERT_EQ(lines.size(), 4u) << rows;
    ClickItem(first, false);
    CDbRecordListCtrl& list = page->GetList();
    ASSERT_EQ(list.GetItemCount(), 3);
    std::vector<std::string> header = Split(lines[0], ',');
    ASSERT_EQ(header.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        LVCOLUMN column{};
        char name[64] = {};
        column.mask = LVCF_WIDTH | LVCF_FMT | LVCF_TEXT;
        column.pszText = name;
        column.cchTextMax = sizeof name;
        ASSERT_TRUE(list.GetColumn(c, &column)) << c;
        EXPECT_EQ(name, header[(size_t)c]);
        EXPECT_GE(column.cx, 50);
        EXPECT_LE(column.cx, 200);
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT) << c;
    }
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string> fields = Split(lines[(size_t)r + 1], ',');
        ASSERT_EQ(fields.size(), 2u) << lines[(size_t)r + 1];
        for (int c = 0; c < 2; ++c) {
            std::string want = fields[(size_t)c];
            if (want.size() >= 2 && want.front() == '"')
                want = want.substr(1, want.size() - 2);
            EXPECT_EQ(std::string(list.GetItemText(r, c)), want) << r << "," << c;
        }
    }
    Grab("db-738-found-objects");

    // Repair: CSV into T:\, equal to what dbprobe reads.
    ScriptedPrompt prompt;
    winui::test::ScriptedFolderBrowser browser;
    RepairAsCsv(browser);
    EXPECT_EQ(browser.Left(), 0u);
    EXPECT_EQ(ReadHostFile(m_dir.File("t/N00001.csv")), rows);
    EXPECT_STREQ(LastDestinationFolder(), "T:\\");
    EXPECT_FALSE(HostFileExists(m_dir.File("t/N00002.csv"))) << "not checked";
    EXPECT_TRUE(prompt.Shown().empty());

    // Again: the file exists; No stops the repair and keeps it.
    ASSERT_EQ(RunTool("printf kept > '" + m_dir.File("t/N00001.csv") + "'"), 0);
    prompt.Answer(IDNO);
    RepairAsCsv(browser);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_DB_OVERWRITE_QUESTION);
    EXPECT_EQ(ReadHostFile(m_dir.File("t/N00001.csv")), "kept");
}

// Both objects repaired as CSV files and as one Excel workbook through the
// program's Excel driver, into another drive: xlrd reads every sheet as the
// CSV file of its object, ssconvert reads the workbook too.
TEST_F(DbRoad, TheObjectsBecomeCsvFilesAndOneWorkbook)
{
    if (RunTool("/usr/bin/python3 -c 'import xlrd' 2>/dev/null && command -v ssconvert >/dev/null") != 0)
        GTEST_SKIP() << "python3-xlrd or ssconvert missing";
    OpenTheImage();
    Scan(IDOK);
    CDbTableTreeCtrl& tree = RepairPage()->GetTree();
    ClickItem(tree.GetNormalRoot(), true);
    ASSERT_TRUE(RepairEnabled());
    ScriptedPrompt prompt;
    winui::test::ScriptedFolderBrowser browser;
    RepairAsCsv(browser);
    const std::string first = ReadHostFile(m_dir.File("t/N00001.csv"));
    const std::string second = ReadHostFile(m_dir.File("t/N00002.csv"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    RepairAsCsv(browser, IDC_DB_FORMAT_EXCEL);
    EXPECT_EQ(browser.Left(), 0u);
    EXPECT_TRUE(prompt.Shown().empty());
    const std::string book = m_dir.File("t/rec.xls");
    ASSERT_TRUE(HostFileExists(book));
    Grab("db-738-repaired-excel");

    // Each sheet in the CSV form: names bare, texts quoted, numbers bare.
    ASSERT_TRUE(WriteHostFile(m_dir.File("csv.py"),
                              "import sys, xlrd\n"
                              "b = xlrd.open_workbook(sys.argv[1])\n"
                              "for s in b.sheets():\n"
                              "    out = [','.join(s.row_values(0))]\n"
                              "    for r in range(1, s.nrows):\n"
                              "        out.append(','.join('%d' % v if isinstance(v, float) else '\"%s\"' % v\n"
                              "                            for v in s.row_values(r)))\n"
                              "    sys.stdout.write('\\r\\n'.join(out) + '\\r\\n=\\n')\n"));
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + m_dir.File("csv.py") + "' '" + book + "' > '" + m_dir.File("xls.txt") +
                      "'"),
              0);
    EXPECT_EQ(ReadHostFile(m_dir.File("xls.txt")), first + "=\n" + second + "=\n");

    // ssconvert: one CSV per sheet, the same rows.
    ASSERT_EQ(RunTool("cd '" + m_dir.File("t") + "' && ssconvert -S rec.xls 'sheet-%n.csv' >/dev/null 2>&1"), 0);
    std::vector<std::string> rows = Split(ReadHostFile(m_dir.File("t/sheet-0.csv")), '\n');
    for (std::string& row : rows)
        row.erase(std::remove(row.begin(), row.end(), '"'), row.end());
    EXPECT_EQ(std::vector<std::string>(rows.begin() + (rows.empty() ? 0 : 1), rows.end()),
              (std::vector<std::string>{"apple,12", "pear,7", "plum,123456"}));
}

// A root follows its children, an empty root stays unchecked, and Repair
// with nothing checked asks nothing.
TEST_F(DbRoad, TheTreesChecksFollowTheObjects)
{
    OpenTheImage();
    Scan(IDOK);
    CDbTableTreeCtrl& tree = RepairPage()->GetTree();
    HTREEITEM normal = tree.GetNormalRoot();
    HTREEITEM one = Child(normal, "N00001");
    HTREEITEM two = Child(normal, "N00002");
    ASSERT_TRUE(one && two);
    const struct {
        HTREEITEM item;
        int one, two, root;
        bool repair;
    } steps[] = {
        {one, 2, 1, 2, true},    // one object checks the root
        {two, 2, 2, 2, true},
        {one, 1, 2, 2, true},    // the root stays while one is checked
        {two, 1, 1, 1, false},   // the last one off unchecks it
        {normal, 2, 2, 2, true}, // the root checks all
        {normal, 1, 1, 1, false},
    };
    for (const auto& s : steps) {
        ClickItem(s.item, true);
        EXPECT_EQ(tree.GetCheckState(one), s.one);
        EXPECT_EQ(tree.GetCheckState(two), s.two);
        EXPECT_EQ(tree.GetCheckState(normal), s.root);
        EXPECT_EQ(RepairEnabled(), s.repair);
    }
    // Nothing checked: Repair asks for nothing.
    ScriptedPrompt prompt;
    winui::test::ScriptedFolderBrowser browser;
    RepairPage()->Repair();
    EXPECT_TRUE(browser.Requests().empty());
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(DbRoad, AnEmptyRootStaysUnchecked)
{
    OpenTheImage();
    CDbTableTreeCtrl& tree = RepairPage()->GetTree();
    for (HTREEITEM root : {tree.GetNormalRoot(), tree.GetDeletedRoot()}) {
        ClickItem(root, true);
        EXPECT_EQ(tree.GetCheckState(root), 1);
    }
    EXPECT_FALSE(RepairEnabled());
}

// Cancel in the range question comes back to page 738 with what it had;
// the same engine again finds the same objects once, with their records
// once; another engine asks before the objects go, and No keeps them.
TEST_F(DbRoad, ScansAgainKeepOrReplaceTheObjects)
{
    OpenTheImage();
    Scan(IDOK);
    const std::vector<std::string> normal{"N00001", "N00002"};
    ASSERT_EQ(Children(RepairPage()->GetTree().GetNormalRoot()), normal);
    Scan(IDCANCEL);
    ASSERT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    EXPECT_EQ(Children(RepairPage()->GetTree().GetNormalRoot()), normal);
    Scan(IDOK);
    EXPECT_EQ(Children(RepairPage()->GetTree().GetNormalRoot()), normal);
    EXPECT_EQ(Children(RepairPage()->GetTree().GetDeletedRoot()), (std::vector<std::string>{"D00001", "D00002"}));
    EXPECT_EQ(doc->m_dbNormalObjects.GetCount(), 2);

    // Another engine: No keeps everything and scans nothing.
    CComboBox& engines = RepairPage()->GetEngineList();
    int sqlServer = -1;
    for (int i = 0; i < engines.GetCount(); ++i)
        if ((int)engines.GetItemData(i) == DB_ENGINE_SQLSERVER)
            sqlServer = i;
    ASSERT_GE(sqlServer, 0);
    engines.SetCurSel(sqlServer);
    ScriptedPrompt prompt;
    prompt.Answer(IDNO);
    ClickCentre(CDbRepairPage::kScanId);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51438u);
    EXPECT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    EXPECT_EQ(Children(RepairPage()->GetTree().GetNormalRoot()), normal);
    EXPECT_EQ(CDbScanPage::PendingScan(), 0);

    // A definition file naming another engine changes the document's type;
    // the objects are still read by the engine that found them.
    doc->m_dbEngine = DB_ENGINE_SQLSERVER;
    ClickItem(Child(RepairPage()->GetTree().GetNormalRoot(), "N00001"), false);
    EXPECT_EQ(RepairPage()->GetList().GetItemCount(), 3);
    EXPECT_STREQ(RepairPage()->GetList().GetItemText(2, 0), "plum");

    // Yes: the objects go and the other engine's scan finds none here, which
    // it says once, naming the file.
    engines.SetCurSel(sqlServer);
    prompt.Clear();
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    Scan(IDOK);
    ASSERT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 63656u);
    EXPECT_EQ(AnsiToUtf8(prompt.Shown()[1].text.c_str()), "oracle.mdb からﾃﾞｰﾀﾍﾞｰｽのｵﾌﾞｼﾞｪｸﾄは見つかりませんでした。");
    EXPECT_TRUE(Children(RepairPage()->GetTree().GetNormalRoot()).empty());
    EXPECT_TRUE(Children(RepairPage()->GetTree().GetDeletedRoot()).empty());
    EXPECT_EQ(GetDbNormalObjects().GetCount(), 0);
    EXPECT_EQ(RepairPage()->GetChosenEngine(), DB_ENGINE_SQLSERVER);
}

// The record-list button gives the selected object another definition; the
// list reads it under that one at once.
TEST_F(DbRoad, TheRecordListButtonGivesTheObjectItsDefinition)
{
    OpenTheImage();
    Scan(IDOK);
    CDbRepairPage* page = RepairPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, CDbRepairPage::kRecordsId)));
    HTREEITEM first = Child(page->GetTree().GetNormalRoot(), "N00001");
    ASSERT_NE(first, nullptr);
    ClickItem(first, false);
    ASSERT_EQ(GetDbTableList().GetCount(), 2) << "one guessed definition per object";
    CDbObjectPages* object = FindDbObjectPages(doc->m_dbNormalObjects.GetAt(0));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->tableName, GetDbTableList().GetAt(0)->name);
    EXPECT_EQ(page->GetList().GetHeaderCtrl()->GetItemCount(), 2);
    savetest::ModalDriver driver;
    driver.Post([](HWND hwnd) {
        HWND defs = GetDlgItem(hwnd, 1472);
        LVITEM off{}, on{};
        off.stateMask = on.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        on.state = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessage(defs, LVM_SETITEMSTATE, 0, (LPARAM)&off);
        SendMessage(defs, LVM_SETITEMSTATE, 1, (LPARAM)&on);
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    ClickCentre(CDbRepairPage::kRecordsId);
    EXPECT_STREQ(object->tableName, GetDbTableList().GetAt(1)->name);
    EXPECT_EQ(page->GetList().GetHeaderCtrl()->GetItemCount(), GetDbTableList().GetAt(1)->GetColumnCount());
}

// DB2: a table file, named for the Access mode, in a table-space folder
// whose catalogue files give the found object its table (pages made by the
// tests' builder; no DB2 data file is at hand).
TEST_F(DbRoad, ADb2TableFileBesideItsCatalogue)
{
    db2page::Db2Database db;
    auto write = [](const std::string& path, const db2page::Bytes& bytes) {
        return WriteHostFile(path, std::string(bytes.begin(), bytes.end()));
    };
    std::map<std::string, db2page::Bytes> files = db.Files();
    for (const char* name : {"SQL00002.DAT", "SQL00003.DAT"})
        ASSERT_TRUE(write(m_dir.File(std::string("e/Db/") + name), files[name]));
    const db2page::UserTable& department = db.Table("DEPARTMENT");
    ASSERT_TRUE(write(m_dir.File("e/Db/space.mdb"), db.TableFileOf(department)));
    OpenTheImage("space.mdb");
    CComboBox& engines = RepairPage()->GetEngineList();
    for (int i = 0; i < engines.GetCount(); ++i)
        if ((int)engines.GetItemData(i) == DB_ENGINE_DB2)
            engines.SetCurSel(i);
    ASSERT_EQ(RepairPage()->GetChosenEngine(), DB_ENGINE_DB2);
    Scan(IDOK);
    ASSERT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    CDbTableTreeCtrl& found = RepairPage()->GetTree();
    EXPECT_EQ(Children(found.GetNormalRoot()), (std::vector<std::string>{"N00001"}));
    EXPECT_TRUE(Children(found.GetDeletedRoot()).empty());
    HTREEITEM first = Child(found.GetNormalRoot(), "N00001");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(FindDbObjectPages(doc->m_dbNormalObjects.GetAt(0))->tableName, "DEPARTMENT");
    ClickItem(first, true);
    ClickItem(first, false);
    CDbRecordListCtrl& list = RepairPage()->GetList();
    ASSERT_EQ(list.GetItemCount(), 40);
    EXPECT_EQ(std::string(list.GetItemText(2, 1)), department.rows[2][1].text);
    ScriptedPrompt prompt;
    winui::test::ScriptedFolderBrowser browser;
    RepairAsCsv(browser);
    EXPECT_EQ(ReadHostFile(m_dir.File("t/N00001.csv")), department.Csv());
    EXPECT_TRUE(prompt.Shown().empty());
}

// An Informix root chunk through the road: the engine chosen on page 738,
// the scan reads the chunk's catalogue first, and the record-list dialog
// 275 gives a run its definition, since Informix objects match none by ids.
TEST_F(DbRoad, AnInformixRunTakesTheDefinitionChosenInTheRecordList)
{
    ifxpage::RootChunk chunk("informix.mdb");
    {
        ifxpage::Bytes image = chunk.Image();
        std::ofstream out(m_dir.File("e/Db/informix.mdb"), std::ios::binary);
        out.write((const char*)image.data(), (long)image.size());
    }
    OpenTheImage("informix.mdb");
    CComboBox& engines = RepairPage()->GetEngineList();
    int informix = -1;
    for (int i = 0; i < engines.GetCount(); ++i)
        if ((int)engines.GetItemData(i) == DB_ENGINE_INFORMIX)
            informix = i;
    ASSERT_GE(informix, 0);
    engines.SetCurSel(informix);
    Scan(IDOK);
    ASSERT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    CDbRepairPage* page = RepairPage();
    // The customer run: the first of the six user-table runs that end the chunk.
    int count = doc->m_dbNormalObjects.GetCount();
    ASSERT_GE(count, 6);
    CFileRecord* record = doc->m_dbNormalObjects.GetAt(count - 6);
    HTREEITEM item = Child(page->GetTree().GetNormalRoot(), record->GetName());
    ASSERT_NE(item, nullptr);
    ClickItem(item, false);
    CDbObjectPages* object = FindDbObjectPages(record);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->tableName, "") << "no definition by ids";
    int customer = GetDbTableList().FindByName("customer");
    ASSERT_GE(customer, 0);
    ASSERT_GE(GetDbTableList().FindByName("sales.customer"), 0);
    savetest::ModalDriver driver;
    driver.Post([customer](HWND hwnd) {
        HWND defs = GetDlgItem(hwnd, 1472);
        LVITEM on{};
        on.stateMask = on.state = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessage(defs, LVM_SETITEMSTATE, (WPARAM)customer, (LPARAM)&on);
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    ClickCentre(CDbRepairPage::kRecordsId);
    EXPECT_STREQ(object->tableName, "customer");
    const ifxpage::Table& t = chunk.Find("stores", "customer");
    CDbRecordListCtrl& list = page->GetList();
    ASSERT_EQ(list.GetItemCount(), 12);
    for (int r : {0, 3, 4, 11})
        for (int c = 0; c < (int)t.columns.size(); ++c)
            EXPECT_EQ(std::string(list.GetItemText(r, c)), t.rows[(size_t)r][(size_t)c].text) << r << "," << c;
    // Repair writes its CSV as the builder's rows.
    ScriptedPrompt prompt;
    winui::test::ScriptedFolderBrowser browser;
    ClickItem(item, true);
    RepairAsCsv(browser);
    EXPECT_EQ(ReadHostFile(m_dir.File(std::string("t/") + record->GetName() + ".csv")), t.Csv(0, 12));
}

// A Sybase database (made by the project's page builder) through the road
// with the engine choice "automatic": the detector's geometry and version,
// the catalogue's definitions, the records in the list.
TEST_F(DbRoad, SybaseWithTheAutomaticVersion)
{
    sybpage::DatabaseOptions options;
    options.version = 3;
    options.base = 1536;
    sybpage::SybaseDatabase db(options);
    sybpage::Bytes image = db.Image();
    {
        std::ofstream out(m_dir.File("e/Db/sybase.mdb"), std::ios::binary);
        out.write((const char*)image.data(), (long)image.size());
    }
    OpenTheImage("sybase.mdb");
    CComboBox& engines = RepairPage()->GetEngineList();
    int automatic = -1;
    for (int i = 0; i < engines.GetCount(); ++i) {
        CString text;
        engines.GetLBText(i, text);
        if (text == CString("Sybase (automatic)"))
            automatic = i;
    }
    ASSERT_GE(automatic, 0);
    engines.SetCurSel(automatic);
    EXPECT_EQ(RepairPage()->GetChosenEngine(), DB_ENGINE_SYBASE);
    Scan(IDOK);
    ASSERT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    EXPECT_EQ(doc->m_dbSybaseVersion, SYBASE_VERSION_AUTOMATIC);
    EXPECT_EQ(doc->m_dbEngineVersion, 3u);
    EXPECT_EQ(GetSybaseBaseOffset(), 1536u);
    const sybpage::UserTable& customers = db.Table("CUSTOMERS");
    CFileRecord* record = nullptr;
    for (int i = 0; i < doc->m_dbNormalObjects.GetCount(); ++i) {
        const CDbObjectPages* o = FindDbObjectPages(doc->m_dbNormalObjects.GetAt(i));
        if (o && o->objectId == customers.id)
            record = doc->m_dbNormalObjects.GetAt(i);
    }
    ASSERT_NE(record, nullptr);
    HTREEITEM item = Child(RepairPage()->GetTree().GetNormalRoot(), record->GetName());
    ASSERT_NE(item, nullptr);
    ClickItem(item, false);
    CDbRecordListCtrl& list = RepairPage()->GetList();
    ASSERT_EQ(list.GetItemCount(), customers.rows);
    EXPECT_STREQ(list.GetItemText(0, 6), "customer 0");
    EXPECT_STREQ(list.GetItemText(149, 0), "150");
    SetSybaseBaseOffset(0);
}
