// The repair of found database objects: the output-format question, the
// destination choice with its refusals, and the repair dialog writing an
// Oracle object built from the block layout, with its failures answered by
// scripted boxes.
#include "database/ui/DbRepairDlg.h"

#include "core/DiskVolume.h"
#include "database/DbTableExtractor.h"
#include "database/ui/DbDocumentServices.h"
#include "database/ui/DbOutputFormatDlg.h"
#include "database/test/PrivateOdbcConfig.h"
#include "database/ui/test/OracleObjectScene.h"
#include "engine/FileRecordList.h"
#include "platform/win32/Files.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace dbscene;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<UINT> Ids(const ScriptedPrompt& prompt)
{
    std::vector<UINT> ids;
    for (const ShownMessage& m : prompt.Shown())
        ids.push_back(m.stringId);
    return ids;
}

// Only the name matters to the output-format question.
const char kAccessDriverList[] = "[Microsoft Access Driver (*.mdb)]\nDriver=/nonexistent/access.so\n";

class DbRepair : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        RunTool("mkdir -p '" + dir.File("src") + "' '" + dir.File("out") + "' '" + dir.File("ref") + "'");
        RunTool("head -c 4096 /dev/zero > '" + dir.File("src/db.img") + "'");
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"),
                                                    "drive S type=3 image=" + dir.File("src/db.img") + " folder=" + dir.File("src") + "\ndrive E folder=" +
                                                        dir.File("out") + "\ndrive R folder=" + dir.File("ref"));
        // An Access driver is configured unless a test says otherwise.
        odbc = std::make_unique<testdb::PrivateOdbcConfig>(odbcDir, kAccessDriverList);
    }
    void TearDown() override
    {
        FinishWindowTest();
    }

    // The scene's document with drive S as its source.
    CCorvessaDoc& Doc(Scene& s)
    {
        s.bench.Doc().m_engine.SetSource(SOURCE_LOGICAL, -1, "S:\\");
        return s.bench.Doc();
    }

    // What the extractor writes for the object, record by record, in CSV.
    std::string Reference(Scene& s)
    {
        CDbTableExtractor* x = CreateDbExtractor(Doc(s), s.record, FindDbTableInfo(Doc(s), s.record), DB_ENGINE_ORACLE);
        EXPECT_TRUE(x && x->OpenExtractorOutput(s.record, "R:\\N00001", "R:\\", DB_OUTPUT_CSV));
        if (!x)
            return {};
        for (ULONGLONG n = 0; n < x->GetRecordCount(); ++n) {
            x->WriteRecord();
            if (n + 1 < x->GetRecordCount())
                EXPECT_TRUE(x->MoveNext());
        }
        EXPECT_TRUE(x->CloseOutput());
        DeleteDbExtractor(x);
        return ReadHostFile(dir.File("ref/N00001.csv"));
    }

    INT_PTR Repair(Scene& s, CFileRecordList* records, const char* output = "E:\\", int mode = DB_OUTPUT_CSV)
    {
        CDbRepairDlg dialog;
        dialog.m_document = &Doc(s);
        dialog.m_outputPath = output;
        dialog.m_records = records;
        dialog.m_mode = mode;
        INT_PTR result = dialog.DoModal();
        tables = dialog.GetTablesWritten();
        return result;
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
    TempDir odbcDir;
    std::unique_ptr<testdb::PrivateOdbcConfig> odbc;
    int tables = 0;
};

} // namespace

TEST(DbOutputExtension, EachModeNamesItsMainFile)
{
    const struct {
        int mode;
        const char* name;
    } cases[] = {{DB_OUTPUT_SQLLOADER, "E:\\N00001.dat"}, {DB_OUTPUT_ISQL, "E:\\N00001-0.dat"},
                 {DB_OUTPUT_CSV, "E:\\N00001.csv"},       {DB_OUTPUT_UNLOAD, "E:\\N00001.unl"},
                 {DB_OUTPUT_RECOVERY, "E:\\N00001.dat"},  {DB_OUTPUT_EXCEL, "E:\\N00001.xls"},
                 {DB_OUTPUT_ACCESS, "E:\\N00001.mdb"},    {0, "E:\\N00001"},
                 {8, "E:\\N00001"}};
    for (const auto& c : cases)
        EXPECT_STREQ(AddOutputExtension("E:\\N00001", c.mode), c.name) << c.mode;
}

TEST_F(DbRepair, TheFormatQuestionGivesTheCheckedMode)
{
    const struct {
        int radio; // 0: as it comes up
        bool cancel;
        INT_PTR result;
        int mode;
    } cases[] = {{0, false, IDOK, DB_OUTPUT_ACCESS},
                 {IDC_DB_FORMAT_EXCEL, false, IDOK, DB_OUTPUT_EXCEL},
                 {IDC_DB_FORMAT_CSV, false, IDOK, DB_OUTPUT_CSV},
                 {IDC_DB_FORMAT_CSV, true, IDCANCEL, DB_OUTPUT_CSV}};
    for (const auto& c : cases) {
        CDbOutputFormatDlg dialog;
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            EXPECT_EQ(IsDlgButtonChecked(hwnd, IDC_DB_FORMAT_ACCESS), (UINT)BST_CHECKED);
            if (c.radio == 0)
                winui::test::Grab(hwnd, winui::test::GrabPath("db-output-format-742"));
            if (c.radio) {
                HWND radio = GetDlgItem(hwnd, c.radio);
                RECT r{};
                GetClientRect(radio, &r);
                winui::test::Click(radio, 6, r.bottom / 2);
                winui::test::PumpAll();
                EXPECT_EQ(IsDlgButtonChecked(hwnd, c.radio), (UINT)BST_CHECKED);
            }
            SendMessage(hwnd, WM_COMMAND, c.cancel ? IDCANCEL : IDOK, 0);
        });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.radio;
        EXPECT_EQ(dialog.m_mode, c.mode) << c.radio;
    }

    // Without an Access driver the choice is greyed, says why, and Excel
    // comes first.
    odbc.reset();
    odbc = std::make_unique<testdb::PrivateOdbcConfig>(odbcDir, "");
    CDbOutputFormatDlg dialog;
    savetest::ModalDriver driver;
    driver.Post([&](HWND hwnd) {
        HWND access = GetDlgItem(hwnd, IDC_DB_FORMAT_ACCESS);
        EXPECT_FALSE(IsWindowEnabled(access));
        char text[128] = {};
        GetWindowText(access, text, sizeof text);
        EXPECT_STREQ(text, LoadStringText(IDS_DB_NO_ACCESS_DRIVER).c_str());
        EXPECT_EQ(IsDlgButtonChecked(hwnd, IDC_DB_FORMAT_EXCEL), (UINT)BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(hwnd, IDC_DB_FORMAT_ACCESS), (UINT)BST_UNCHECKED);
        winui::test::Grab(hwnd, winui::test::GrabPath("db-output-format-742-no-access-driver"));
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_mode, DB_OUTPUT_EXCEL);
}

// The destination by engine and format: a folder for CSV, rec.xls in the
// folder for Excel, one file for the Access engine's own formats; a file on
// the scanned drive is refused before anything there is deleted.
TEST_F(DbRepair, TheDestinationFollowsTheEngineAndTheFormat)
{
    Scene s(10, 3, 3, {Def("T", "NTT")});
    CCorvessaDoc& doc = Doc(s);
    RunTool("printf old > '" + dir.File("out/old.mdb") + "' && printf kept > '" + dir.File("src/kept.mdb") + "'");
    const struct {
        int engine;
        int radio;
        const char* file; // the file dialog's choice; null: the folder browser's
        bool ok;
        int mode;
        const char* path;
        UINT message;
    } cases[] = {{DB_ENGINE_ORACLE, IDC_DB_FORMAT_CSV, nullptr, true, DB_OUTPUT_CSV, "E:\\", 0},
                 {DB_ENGINE_ORACLE, IDC_DB_FORMAT_EXCEL, nullptr, true, DB_OUTPUT_EXCEL, "E:\\rec.xls", 0},
                 {DB_ENGINE_ORACLE, 0, nullptr, true, DB_OUTPUT_ACCESS, "E:\\", 0},
                 {DB_ENGINE_ACCESS, IDC_DB_FORMAT_CSV, nullptr, true, DB_OUTPUT_CSV, "E:\\", 0},
                 {DB_ENGINE_ACCESS, 0, "E:\\old.mdb", true, DB_OUTPUT_ACCESS, "E:\\old.mdb", 0},
                 {DB_ENGINE_ACCESS, IDC_DB_FORMAT_EXCEL, "E:\\new.xls", true, DB_OUTPUT_EXCEL, "E:\\new.xls", 0},
                 {DB_ENGINE_ACCESS, 0, "S:\\kept.mdb", false, DB_OUTPUT_ACCESS, "T:\\", 51235}};
    for (const auto& c : cases) {
        doc.m_dbEngine = (DWORD)c.engine;
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDYES);
        winui::test::ScriptedFileDialog files;
        winui::test::ScriptedFolderBrowser browser;
        if (c.file)
            files.Choose(c.file);
        else
            browser.Choose("E:\\");
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            if (c.radio)
                CheckRadioButton(hwnd, IDC_DB_FORMAT_ACCESS, IDC_DB_FORMAT_CSV, c.radio);
            if (c.radio)
                SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(c.radio, BN_CLICKED), (LPARAM)GetDlgItem(hwnd, c.radio));
            SendMessage(hwnd, WM_COMMAND, IDOK, 0);
        });
        int mode = 0;
        CString path = "T:\\";
        EXPECT_EQ(ChooseDbOutput(doc, mode, path, nullptr), c.ok) << c.path;
        EXPECT_EQ(mode, c.mode) << c.path;
        EXPECT_STREQ(path, c.path);
        // The file dialog asks before an existing file is taken (a box of its own, id 0).
        std::vector<UINT> shown = Ids(prompt);
        if (!shown.empty() && shown[0] == 0)
            shown.erase(shown.begin());
        EXPECT_EQ(shown, c.message ? std::vector<UINT>{c.message} : std::vector<UINT>{}) << c.path;
        if (c.file && !c.ok)
            EXPECT_EQ(ReadHostFile(dir.File("src/kept.mdb")), "kept") << "deleted on the scanned drive";
        if (c.file && c.ok) {
            EXPECT_EQ(GetFileAttributes(c.file), INVALID_FILE_ATTRIBUTES) << "an existing file goes at once";
        }
    }
}

TEST_F(DbRepair, CancelInTheFormatQuestionAsksNothingMore)
{
    Scene s(10, 3, 3, {Def("T", "NTT")});
    ScriptedPrompt prompt;
    winui::test::ScriptedFolderBrowser browser;
    savetest::ModalDriver driver;
    driver.Post([](HWND hwnd) { SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0); });
    int mode = 0;
    CString path = "E:\\";
    EXPECT_FALSE(ChooseDbOutput(Doc(s), mode, path, nullptr));
    EXPECT_STREQ(path, "E:\\");
    EXPECT_TRUE(browser.Requests().empty());
}

TEST_F(DbRepair, ACheckedObjectBecomesItsCsvFile)
{
    Scene s(100, 3, 3, {Def("T", "NTT")});
    s.Give("T");
    std::string want = Reference(s);
    ASSERT_EQ(Lines(want).size(), 101u) << "the column names and the records";
    ScriptedPrompt prompt;
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects), IDOK);
    EXPECT_EQ(ReadHostFile(dir.File("out/N00001.csv")), want);
    EXPECT_EQ(tables, 1);
    EXPECT_TRUE(prompt.Shown().empty());

    // The file is there now: No keeps it and stops; Yes writes it again.
    RunTool("printf old > '" + dir.File("out/N00001.csv") + "'");
    prompt.Answer(IDNO);
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects), IDCANCEL);
    EXPECT_EQ(ReadHostFile(dir.File("out/N00001.csv")), "old");
    ASSERT_EQ(Ids(prompt), std::vector<UINT>{IDS_DB_OVERWRITE_QUESTION});
    EXPECT_NE(prompt.Shown()[0].text.find("E:\\N00001.csv"), std::string::npos);
    prompt.Clear();
    prompt.Answer(IDYES);
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects), IDOK);
    EXPECT_EQ(ReadHostFile(dir.File("out/N00001.csv")), want);
}

TEST_F(DbRepair, NothingToRepairEndsAtOnce)
{
    Scene s(10, 3, 3, {Def("T", "NTT")});
    s.Give("T");
    ScriptedPrompt prompt;
    CFileRecordList empty;
    EXPECT_EQ(Repair(s, &empty), IDOK);
    EXPECT_EQ(Repair(s, nullptr), IDOK);
    // A record that is no found object is passed over.
    CFileRecordList other;
    CFileRecord found = *s.record;
    found.m_status = 2;
    other.Add(found);
    EXPECT_EQ(Repair(s, &other), IDOK);
    EXPECT_EQ(tables, 0);
    EXPECT_EQ(GetFileAttributes("E:\\N00001.csv"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(prompt.Shown().empty());
}

// One message per failure, and the run ends as failed.
TEST_F(DbRepair, FailuresAreReportedOnce)
{
    const struct {
        const char* what;
        bool definition;
        const char* output;
        UINT message;
    } cases[] = {{"no definition", false, "E:\\", IDS_DB_NO_DEFINITION},
                 {"no output", true, "E:\\missing\\", 51221},
                 {"disk full", true, "E:\\full", 37335}};
    for (const auto& c : cases) {
        Scene s(200, 3, 3, {Def("T", "NTT")});
        if (c.definition)
            s.Give("T");
        // One file for all objects, on a device that is always full.
        RunTool("ln -sf /dev/full '" + dir.File("out/full.csv") + "'");
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects, c.output), IDCANCEL) << c.what;
        EXPECT_EQ(Ids(prompt), std::vector<UINT>{c.message}) << c.what;
        EXPECT_EQ(tables, 0) << c.what;
        EXPECT_EQ(GetFileAttributes("E:\\N00001.csv"), INVALID_FILE_ATTRIBUTES) << c.what;
    }
}

TEST_F(DbRepair, ANameTheOutputCannotWriteIsRefusedWithTheReason)
{
    // The unload output's command file has no quoting for a name with a space.
    Scene s(10, 3, 3, {Def("Order Details", "NTT")});
    s.Give("Order Details");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects, "E:\\", DB_OUTPUT_UNLOAD), IDCANCEL);
    ASSERT_EQ(Ids(prompt), std::vector<UINT>{IDS_DB_UNSAFE_NAME});
    EXPECT_NE(prompt.Shown()[0].text.find("Order Details"), std::string::npos);
    EXPECT_EQ(tables, 0);
}

TEST_F(DbRepair, CancelEndsAfterTheCurrentRecord)
{
    Scene s(200, 3, 3, {Def("T", "NTT")});
    s.Give("T");
    std::vector<std::string> want = Lines(Reference(s));
    ScriptedPrompt prompt;
    savetest::ModalDriver driver;
    driver.Post([](HWND hwnd) {
        winui::test::Grab(hwnd, winui::test::GrabPath("db-repair-277"));
        // The run starts, and the first message it passes on is Cancel.
        PostMessage(hwnd, WM_COMMAND, IDC_DB_REPAIR_START, 0);
        PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects), IDCANCEL);
    std::vector<std::string> got = Lines(ReadHostFile(dir.File("out/N00001.csv")));
    ASSERT_EQ(got.size(), 2u) << "the column names and one record";
    EXPECT_EQ(got[1], want[1]);
    EXPECT_TRUE(prompt.Shown().empty());
}

// Records that cannot be reached end the object with a message; nothing is
// written twice.
TEST_F(DbRepair, AnUnreachableRecordEndsTheObjectWithoutDuplicates)
{
    std::vector<std::string> want;
    {
        Scene whole(120, 3, 3, {Def("T", "NTT")});
        whole.Give("T");
        want = Lines(Reference(whole));
    }
    ASSERT_EQ(want.size(), 121u);
    Scene s(120, 3, 3, {Def("T", "NTT")});
    s.Give("T");
    // The second block (records 40 to 79) cannot be read.
    for (ULONGLONG sector = 32; sector < 48; ++sector)
        s.bench.Volume().m_bad[sector] = -1;
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    prompt.AnswerBadSector(BADSECTOR_SKIP_ALL);
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects), IDOK);
    EXPECT_EQ(Ids(prompt), std::vector<UINT>{IDS_DB_RECORD_UNREACHABLE});
    std::vector<std::string> got = Lines(ReadHostFile(dir.File("out/N00001.csv")));
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "a record written twice";
    // The reader passes over the block it cannot read; the records after it
    // follow, and the object ends where its count can no longer be reached.
    std::vector<std::string> readable(want.begin(), want.begin() + 41);
    readable.insert(readable.end(), want.begin() + 81, want.end());
    EXPECT_EQ(got, readable);
}

// The engine that found an object writes it, also after the document's
// engine type changed (as loading a definition file of another engine does).
TEST_F(DbRepair, TheObjectsEngineWritesIt)
{
    Scene s(50, 3, 3, {Def("T", "NTT")});
    s.Give("T");
    std::string want = Reference(s);
    RecordDbObjectEngines(DB_ENGINE_ORACLE);
    Doc(s).m_dbEngine = DB_ENGINE_SQLSERVER;
    ScriptedPrompt prompt;
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects), IDOK);
    EXPECT_EQ(ReadHostFile(dir.File("out/N00001.csv")), want);
    EXPECT_EQ(DbObjectEngine(Doc(s), s.record), DB_ENGINE_ORACLE);
}

// Excel through the repair: the workbook holds what the CSV output holds,
// numbers as numbers, read back by xlrd.
TEST_F(DbRepair, AnObjectBecomesASheetOfTheWorkbook)
{
    // The third column read as RAW: its bytes reach the sheet as the hex
    // text the text outputs write.
    CDbTableDef* def = Def("T", "NTT");
    def->GetColumns()[2].typeCode = 7;
    def->GetColumns()[2].length = 16;
    Scene s(100, 3, 3, {def});
    s.Give("T");
    std::string want = Reference(s);
    ScriptedPrompt prompt;
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects, "E:\\rec.xls", DB_OUTPUT_EXCEL), IDOK);
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(tables, 1);
    WriteHostFile(dir.File("csv.py"),
                  "import sys, xlrd\n"
                  "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                  "out = [','.join(s.row_values(0))]\n"
                  "for r in range(1, s.nrows):\n"
                  "    out.append(','.join('%d' % v if isinstance(v, float) else v if v.startswith('0x') else '\"%s\"' % v\n"
                  "                        for v in s.row_values(r)))\n"
                  "sys.stdout.write(s.name + '\\n' + '\\r\\n'.join(out) + '\\r\\n')\n");
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + dir.File("csv.py") + "' '" + dir.File("out/rec.xls") + "' > '" +
                      dir.File("xls.txt") + "'"),
              0);
    EXPECT_EQ(ReadHostFile(dir.File("xls.txt")), "T\n" + want);
}

#ifdef SQLITE_ACCESS_SHIM
// Access through the repair and a configured driver (SQLite ODBC standing
// in): the file is made, the Jet table created and every record inserted,
// the RAW column as its bytes.
TEST_F(DbRepair, AnObjectBecomesATableOfTheAccessFile)
{
    odbc.reset();
    odbc = std::make_unique<testdb::PrivateOdbcConfig>(
        odbcDir, "[Microsoft Access Driver (*.mdb)]\nDriver=" SQLITE_ACCESS_SHIM "\nSetup=" SQLITE_ACCESS_SHIM "\n");
    CDbTableDef* def = Def("T", "NTT");
    def->GetColumns()[2].typeCode = 7;
    def->GetColumns()[2].length = 16;
    Scene s(100, 3, 3, {def});
    s.Give("T");
    ScriptedPrompt prompt;
    EXPECT_EQ(Repair(s, &Doc(s).m_dbNormalObjects, "E:\\rec.mdb", DB_OUTPUT_ACCESS), IDOK);
    EXPECT_TRUE(prompt.Shown().empty()) << (prompt.Shown().empty() ? "" : prompt.Shown()[0].text);
    ASSERT_EQ(RunTool("sqlite3 -separator , '" + dir.File("out/rec.mdb") + "' 'SELECT C1, C2, hex(C3) FROM T' > '" +
                      dir.File("rows.txt") + "'"),
              0);
    std::string want;
    for (int i = 0; i < 100; ++i) {
        std::string raw = "v" + std::to_string(i) + "_2";
        char hex[64] = {};
        for (size_t k = 0; k < raw.size(); ++k)
            snprintf(hex + 2 * k, 3, "%02X", (unsigned char)raw[k]);
        want += std::to_string(i) + ",v" + std::to_string(i) + "_1," + hex + "\n";
    }
    EXPECT_EQ(ReadHostFile(dir.File("rows.txt")), want);
}
#endif
