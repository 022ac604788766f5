#include "database/DbTableExtractor.h"
#include "database/odbc/OdbcWriter.h"

#include "database/test/DbTestBench.h"
#include "database/test/PrivateOdbcConfig.h"
#include "platform/odbc/Odbc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace testdb;

int WriteAll(CDbTableExtractor& x) { return WriteAllRecords(x); }

class DbOdbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramResources();
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    std::string Host(const std::string& name) { return dir.File("out/" + name); }

    // Rows of each sheet, as xlrd reads them: "[sheet]" then tab-separated cells.
    std::string Xlrd(const std::string& file)
    {
        WriteHostFile(dir.File("dump.py"), "import sys, xlrd\n"
                                           "b = xlrd.open_workbook(sys.argv[1])\n"
                                           "for s in b.sheets():\n"
                                           "    print('[%s] %d' % (s.name, s.nrows))\n"
                                           "    for r in (0, 1, s.nrows - 1):\n"
                                           "        print('\\t'.join(str(v) for v in s.row_values(r)))\n");
        std::string out = dir.File("dump.txt");
        if (RunTool("/usr/bin/python3 '" + dir.File("dump.py") + "' '" + file + "' > '" + out + "' 2>&1") != 0)
            return "xlrd failed: " + ReadHostFile(out);
        return ReadHostFile(out);
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
};

CDbTableDef QuotedTable()
{
    CDbTableDef def;
    snprintf(def.name, sizeof def.name, "%s", "my \"t\"");
    CDbColumnDef c;
    c.Set("ID", 11, 0, 0, 0, 1, 0);
    def.AddColumn(c);
    c.Set("a\"b", 4, 30, 0, 1, 2, 0);
    def.AddColumn(c);
    c.Set("PRICE", 26, 19, 4, 1, 3, 0);
    def.AddColumn(c);
    return def;
}
}

TEST(OdbcStatements, TextsQuoteEveryNameAndUseParametersEverywhere)
{
    DbBench bench;
    CDbTableDef def = QuotedTable();
    CTestExtractor x(&bench.Volume(), def);
    EXPECT_EQ(x.BuildInsertText(), "INSERT INTO \"my \"\"t\"\"\"(\"ID\",\"a\"\"b\",\"PRICE\") VALUES(?,?,?)");
    EXPECT_EQ(x.BuildExcelCreateTable("my \"t\""),
              "CREATE TABLE \"my \"\"t\"\"\"\r\n(\r\n\t\"ID\"\tNUMBER,\r\n\t\"a\"\"b\"\tTEXT,\r\n\t\"PRICE\"\tCURRENCY"
              "\r\n);\r\n");
    EXPECT_EQ(x.BuildAccessCreateTable("my \"t\""),
              "CREATE TABLE \"my \"\"t\"\"\"\r\n(\r\n\t\"ID\"\tLONG NOT NULL,\r\n\t\"a\"\"b\"\tTEXT(30),\r\n"
              "\t\"PRICE\"\tCURRENCY\r\n);\r\n");

    struct Jet {
        int code, length, scale;
        const char* text;
    };
    const Jet jets[] = {
        {4, 255, 0, "TEXT(255)"}, {4, 256, 0, "MEMO"},       {1, 0, 0, "MEMO"},           {27, 0, 0, "MEMO"},
        {10, 0, 0, "SHORT"},      {12, 0, 0, "LONG"},        {9, 0, 0, "BYTE"},           {15, 0, 0, "DOUBLE"},
        {16, 0, 0, "SINGLE"},     {17, 10, 2, "DECIMAL(10,2)"}, {17, 0, 0, "DOUBLE"},     {17, 38, 0, "DOUBLE"},
        {26, 19, 4, "CURRENCY"},  {20, 0, 0, "DATETIME"},    {24, 0, 0, "DATETIME"},      {31, 0, 0, "BIT"},
        {28, 0, 0, "LONGBINARY"}, {7, 16, 0, "LONGBINARY"},  {13, 0, 0, "DECIMAL(19,0)"},
    };
    for (const Jet& j : jets)
        EXPECT_EQ(GetJetTypeText(j.code, j.length, j.scale), j.text) << j.code << " " << j.length;

    struct Word {
        int code;
        const char* word;
    };
    for (const Word& w : {Word{25, "CURRENCY"}, Word{26, "CURRENCY"}, Word{51, "CURRENCY"}, Word{11, "NUMBER"},
                          Word{17, "NUMBER"}, Word{44, "NUMBER"}, Word{4, "TEXT"}, Word{20, "TEXT"},
                          Word{7, "TEXT"}}) {
        std::string out;
        GetExcelTypeWord(w.code, out);
        EXPECT_EQ(out, w.word) << w.code;
    }

    struct Part {
        ULONGLONG written;
        const char* base;
        const char* name;
    };
    for (const Part& p : {Part{60000, "E:\\out\\rec.xls", "E:\\out\\rec-2.xls"},
                          Part{120000, "E:\\out\\rec.XLS", "E:\\out\\rec-3.xls"},
                          Part{60000, "E:\\out\\rec", "E:\\out\\rec-001.xls"},
                          Part{180000, "E:\\out\\rec", "E:\\out\\rec-003.xls"}, Part{60000, "ls", "ls-001.xls"}}) {
        std::string out;
        MakeExcelPartName(p.written, p.base, out);
        EXPECT_EQ(out, p.name) << p.base << " " << p.written;
    }
}

TEST(OdbcStatements, SqlTypesFollowTheEngine)
{
    DbBench bench;
    CDbTableDef def = QuotedTable();
    CTestExtractor x(&bench.Volume(), def);
    COdbcWriter writer(&x);
    struct Case {
        int code;
        SQLSMALLINT type;
    };
    for (const Case& c : {Case{4, SQL_VARCHAR}, Case{27, SQL_LONGVARCHAR}, Case{28, SQL_LONGVARBINARY},
                          Case{7, SQL_VARBINARY}, Case{22, SQL_BINARY}, Case{17, SQL_DECIMAL}, Case{19, SQL_NUMERIC},
                          Case{20, SQL_TYPE_TIMESTAMP}, Case{21, SQL_TYPE_TIME}, Case{40, SQL_VARBINARY},
                          Case{31, SQL_BIT}, Case{57, SQL_CHAR}, Case{13, SQL_BIGINT}})
        EXPECT_EQ(writer.GetSqlType(c.code), c.type) << c.code;
}

TEST_F(DbOdbcTest, ExcelPartsOf60000RecordsAndTheQuestionBeforeAPartIsReplaced)
{
    DbBench bench(8192);
    CDbTableDef def = MakeTable("ITEMS");
    PlaceNumberedObject(bench, def, 11, 60001, RowsPerPage(def, 8192), 8);
    bench.MakeRecords();
    ScriptedPrompt prompt;

    struct Case {
        const char* base;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{"E:\\out\\rec.xls", "rec.xls", "rec-2.xls"}, Case{"E:\\out\\rec", "rec.xls", "rec-001.xls"}}) {
        SCOPED_TRACE(c.base);
        std::remove(Host(c.first).c_str());
        std::remove(Host(c.second).c_str());
        CTestExtractor x(&bench.Volume(), def);
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), c.base, "E:\\out\\", DB_OUTPUT_EXCEL));
        EXPECT_EQ(WriteAll(x), 60001);
        EXPECT_EQ(x.GetStatus(), DB_STATUS_NONE);
        EXPECT_TRUE(x.CloseOutput());
        EXPECT_EQ(Xlrd(Host(c.first)), "[ITEMS] 60001\nID\tNAME\n0.0\tname0\n59999.0\tname59999\n");
        EXPECT_EQ(Xlrd(Host(c.second)), "[ITEMS] 2\nID\tNAME\n60000.0\tname60000\n60000.0\tname60000\n");
    }
    EXPECT_TRUE(prompt.Shown().empty());

    // The second part exists: No ends the object at the 60,001st record,
    // Yes replaces it.
    for (int answer : {IDNO, IDYES}) {
        std::remove(Host("rec.xls").c_str());
        WriteHostFile(Host("rec-2.xls"), "older part");
        prompt.Clear();
        prompt.Answer(answer);
        CTestExtractor x(&bench.Volume(), def);
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\rec.xls", "E:\\out\\", DB_OUTPUT_EXCEL));
        WriteAll(x);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51395u);
        EXPECT_NE(prompt.Shown()[0].text.find("E:\\out\\rec-2.xls"), std::string::npos) << prompt.Shown()[0].text;
        EXPECT_EQ(x.GetStatus(), answer == IDNO ? DB_STATUS_ODBC_FAILED : DB_STATUS_NONE);
        x.CloseOutput();
        if (answer == IDNO)
            EXPECT_EQ(ReadHostFile(Host("rec-2.xls")), "older part");
        else
            EXPECT_EQ(Xlrd(Host("rec-2.xls")), "[ITEMS] 2\nID\tNAME\n60000.0\tname60000\n60000.0\tname60000\n");
    }
}

TEST_F(DbOdbcTest, WorkbookHoldsAccentedAndJapaneseTextAsItsRealCharacters)
{
    DbBench bench;
    CDbTableDef def = MakeTable(Utf8ToAnsi("Kundenstraße").c_str());
    std::snprintf((char*)def.GetColumns()[1].name, DB_NAME_SIZE, "%s", Utf8ToAnsi("Straße").c_str());
    std::vector<Row> rows(2);
    rows[0].values = {"0", Utf8ToAnsi("Constitución 2222, 東京都港区")};
    rows[1].values = {"1", Utf8ToAnsi("Berguvsvägen 8")};
    bench.PlacePage(def, 1, rows, 16);
    bench.MakeRecords();
    CTestExtractor x(&bench.Volume(), def);
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\k.xls", "E:\\out\\", DB_OUTPUT_EXCEL));
    EXPECT_EQ(WriteAll(x), 2);
    EXPECT_TRUE(x.CloseOutput());
    EXPECT_EQ(Xlrd(Host("k.xls")), "[Kundenstraße] 3\nID\tStraße\n0.0\tConstitución 2222, 東京都港区\n"
                                   "1.0\tBerguvsvägen 8\n");
}

TEST_F(DbOdbcTest, TwoObjectsToOneWorkbookAndAForeignWorkbookRefused)
{
    DbBench bench;
    CDbTableDef items = MakeTable("ITEMS");
    CDbTableDef parts = MakeTable("PARTS", 2, 10);
    PlaceNumberedObject(bench, items, 11, 3, 37, 8);
    PlaceNumberedObject(bench, parts, 12, 2, 37, 40);
    bench.MakeRecords();
    ScriptedPrompt prompt;
    for (int i = 0; i < 2; ++i) {
        CTestExtractor x(&bench.Volume(), i == 0 ? items : parts);
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(i), "E:\\out\\rec.xls", "E:\\out\\", DB_OUTPUT_EXCEL)) << i;
        WriteAll(x);
        EXPECT_TRUE(x.CloseOutput());
    }
    EXPECT_EQ(Xlrd(Host("rec.xls")), "[ITEMS] 4\nID\tNAME\n0.0\tname0\n2.0\tname2\n"
                                     "[PARTS] 3\nID\tNAME\tTEXT1\n0.0\tname0\tname0_2\n1.0\tname1\tname1_2\n");
    EXPECT_TRUE(prompt.Shown().empty());

    // A workbook another program wrote is refused with the driver's reason
    // and left as it was.
    ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import xlwt; b = xlwt.Workbook(); b.add_sheet('S').write(0, 0, 'x'); "
                      "b.save('" + Host("foreign.xls") + "')\""),
              0);
    std::string before = ReadHostFile(Host("foreign.xls"));
    prompt.AnswerAll(IDOK);
    CTestExtractor x(&bench.Volume(), items);
    EXPECT_FALSE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\foreign.xls", "E:\\out\\", DB_OUTPUT_EXCEL));
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find("not a workbook this driver wrote"), std::string::npos)
        << prompt.Shown()[0].text;
    EXPECT_EQ(ReadHostFile(Host("foreign.xls")), before);
}

#ifdef SQLITE_ACCESS_SHIM
namespace {

// The Access driver name stands for SQLite ODBC (through the test driver).
std::string DriverList(bool withAccess)
{
    std::string ini;
    if (withAccess)
        ini = "[Microsoft Access Driver (*.mdb)]\nDriver=" SQLITE_ACCESS_SHIM "\nSetup=" SQLITE_ACCESS_SHIM "\n";
    return ini + "[SQLite3]\nDriver=" SQLITE_ODBC_LIBRARY "\n";
}

CDbTableDef LongDataTable()
{
    CDbTableDef def;
    snprintf(def.name, sizeof def.name, "%s", "DOCS");
    CDbColumnDef c;
    c.Set("ID", 11, 0, 0, 0, 1, 0);
    def.AddColumn(c);
    c.Set("TITLE", 4, 20, 0, 1, 2, 0);
    def.AddColumn(c);
    c.Set("AMOUNT", 17, 12, 0, 1, 3, 0);
    def.AddColumn(c);
    c.Set("BODY", 27, 60, 0, 1, 4, 0);
    def.AddColumn(c);
    c.Set("IMAGE", 28, 8, 0, 1, 5, 0);
    def.AddColumn(c);
    return def;
}
}

TEST_F(DbOdbcTest, AccessOutputThroughAConfiguredDriverWithDataAtExecution)
{
    PrivateOdbcConfig config(dir, DriverList(true));
    EXPECT_TRUE(IsOdbcDriverInstalled("Microsoft Access Driver (*.mdb)"));
    DbBench bench;
    CDbTableDef def = LongDataTable();
    std::vector<Row> rows(3);
    rows[0].values = {"1", Utf8ToAnsi("日本語の題"), "12.5", Utf8ToAnsi("本文 テキスト"), "BIN"};
    rows[1].values = {"2", "second", "-3", "long body text", "X"};
    rows[2].values = {"3", "", "", "", ""};
    rows[2].nulls = 0x1E;
    bench.PlacePage(def, 21, rows, 8);
    bench.MakeRecords();
    ScriptedPrompt prompt;
    CTestExtractor x(&bench.Volume(), def);
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\rec", "E:\\out\\", DB_OUTPUT_ACCESS))
        << (prompt.Shown().empty() ? "" : prompt.Shown()[0].text);
    EXPECT_EQ(WriteAll(x), 3);
    EXPECT_EQ(x.GetStatus(), DB_STATUS_NONE) << (prompt.Shown().empty() ? "" : prompt.Shown()[0].text);
    EXPECT_TRUE(x.CloseOutput());
    EXPECT_TRUE(prompt.Shown().empty());

    std::string out = dir.File("rows.txt");
    ASSERT_EQ(RunTool("sqlite3 -separator '|' '" + Host("rec.mdb") + "' 'SELECT ID, TITLE, AMOUNT, BODY, "
                      "hex(IMAGE), typeof(TITLE) FROM DOCS ORDER BY ID' > '" + out + "'"),
              0);
    EXPECT_EQ(ReadHostFile(out), "1|日本語の題|12.5|本文 テキスト|42494E|text\n"
                                 "2|second|-3|long body text|58|text\n3|||||text\n");
    std::string schema = dir.File("schema.txt");
    ASSERT_EQ(RunTool("sqlite3 '" + Host("rec.mdb") + "' .schema > '" + schema + "'"), 0);
    EXPECT_NE(ReadHostFile(schema).find("\"ID\"\tLONG NOT NULL"), std::string::npos) << ReadHostFile(schema);
    EXPECT_NE(ReadHostFile(schema).find("\"BODY\"\tMEMO"), std::string::npos);

    // A second object whose NOT NULL long text is empty (sent as NULL): the
    // driver's message once, status 10.
    CDbTableDef strict = MakeTable("STRICT");
    CDbColumnDef required;
    required.Set("NEED", 27, 10, 0, 0, 3, 0);
    strict.AddColumn(required);
    DbBench second;
    std::vector<Row> one(1);
    one[0].values = {"1", "a", ""};
    one[0].nulls = 0x4;
    second.PlacePage(strict, 22, one, 8);
    second.MakeRecords();
    prompt.AnswerAll(IDOK);
    CTestExtractor y(&second.Volume(), strict);
    ASSERT_TRUE(y.OpenExtractorOutput(second.Normal(0), "E:\\out\\rec", "E:\\out\\", DB_OUTPUT_ACCESS));
    WriteAll(y);
    EXPECT_EQ(y.GetStatus(), DB_STATUS_ODBC_FAILED);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find("NOT NULL"), std::string::npos) << prompt.Shown()[0].text;
    y.CloseOutput();
}

TEST_F(DbOdbcTest, ADataSourceOfTheUsersConfigurationIsReached)
{
    PrivateOdbcConfig config(dir, DriverList(false));
    WriteHostFile(dir.File("odbc.ini"), "[rec]\nDriver=SQLite3\nDatabase=" + Host("dsn.db") + "\n");
    DbBench bench;
    CDbTableDef def = MakeTable("ITEMS");
    CTestExtractor x(&bench.Volume(), def);
    COdbcWriter writer(&x);
    ASSERT_TRUE(writer.ConnectDataSource("rec", "", ""));
    EXPECT_NE(writer.ExecDirect("CREATE TABLE \"T\" (\"A\" INTEGER)"), SQL_ERROR);
    EXPECT_NE(writer.ExecDirect("INSERT INTO \"T\" VALUES (7)"), SQL_ERROR);
    EXPECT_NE(writer.ExecDirect("INSERT INTO \"T\" VALUES (8)"), SQL_ERROR);
    EXPECT_EQ(QueryInteger(writer.GetStatement(), "SELECT sum(A) FROM T"), 15u);
    EXPECT_EQ(QueryInteger(writer.GetStatement(), "SELECT A FROM T WHERE A > 100"), 0u);
    EXPECT_TRUE(writer.Disconnect());

    // An unknown data source fails with the driver manager's reason.
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    EXPECT_FALSE(writer.ConnectDataSource("none", "", ""));
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find("Data source name not found"), std::string::npos) << prompt.Shown()[0].text;
}

TEST_F(DbOdbcTest, WithoutAnAccessDriverTheOutputFails)
{
    PrivateOdbcConfig config(dir, DriverList(false));
    EXPECT_FALSE(IsOdbcDriverInstalled("Microsoft Access Driver (*.mdb)"));
    EXPECT_TRUE(IsOdbcDriverInstalled(ODBC_EXCEL_DRIVER_NAME));
    DbBench bench;
    CDbTableDef def = MakeTable("ITEMS");
    PlaceNumberedObject(bench, def, 11, 3, 37, 8);
    bench.MakeRecords();
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    CTestExtractor x(&bench.Volume(), def);
    EXPECT_FALSE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\rec", "E:\\out\\", DB_OUTPUT_ACCESS));
    EXPECT_FALSE(HostFileExists(Host("rec.mdb")));
}
#endif
