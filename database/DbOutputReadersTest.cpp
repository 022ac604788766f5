// The outputs read by real readers: the CSV by Python's csv module and by
// LibreOffice, the isql script by sqlite3.
#include "database/DbTableExtractor.h"

#include "database/test/DbTestBench.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testdb;

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Values in code page 932 that break naive writers: the separator, quotes,
// a line end, Japanese text with trail bytes 0x5C and 0x7C.
std::vector<std::string> HardValues()
{
    return {"a,b", "say \"hi\"", "line1\r\nline2", WideToAnsiString(u"日本語の表ソポ"), "'); DROP TABLE t; --",
            "O'Reilly", "tab\there", "plain"};
}

class DbOutputReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    // Writes the values as the NAME column of records 0, 1, ... in a mode.
    void Write(const CDbTableDef& def, const std::vector<std::string>& values, int mode, const char* path,
               ULONGLONG sector = 16)
    {
        std::vector<Row> rows;
        for (size_t i = 0; i < values.size(); ++i) {
            Row r;
            r.values = {std::to_string(i), values[i], "x"};
            rows.push_back(r);
        }
        bench.PlacePage(def, 1, rows, sector);
        bench.MakeRecords();
        CTestExtractor x(&bench.Volume(), def);
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), path, "E:\\", mode));
        do
            ASSERT_EQ(x.WriteRecord(), 1);
        while (x.MoveNext());
        ASSERT_TRUE(x.CloseOutput());
    }

    DbBench bench;
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
};

// The CSV's records as the reader gives them, as hex in UTF-8, one field a line.
const char* kCompareCsv = R"(import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding=sys.argv[2], newline='')))
want = [l.rstrip('\n').split(',') for l in open(sys.argv[3], encoding='ascii')]
got = [[bytes.fromhex(h).decode('utf-8').replace('\r\n', '\n' if sys.argv[2] != 'cp932' else '\r\n') for h in r] for r in want]
if rows != got:
    print('read', rows, '\nwanted', got)
    sys.exit(1)
)";

TEST_F(DbOutputReadersTest, CsvReadsBackInPythonAndLibreOffice)
{
    if (RunTool("command -v python3 >/dev/null") != 0)
        GTEST_SKIP() << "python3 is not installed";
    CDbTableDef def = MakeTable("T", 2, 60);
    std::vector<std::string> values = HardValues();
    Write(def, values, DB_OUTPUT_CSV, "E:\\t");
    // The expected records, each field as the hex of its UTF-8 text.
    std::string expected = Hex("ID") + "," + Hex("NAME") + "," + Hex("TEXT1") + "\n";
    for (size_t i = 0; i < values.size(); ++i)
        expected += Hex(std::to_string(i)) + "," + Hex(AnsiToUtf8(values[i])) + "," + Hex("x") + "\n";
    ASSERT_TRUE(WriteHostFile(dir.File("expected.txt"), expected));
    ASSERT_TRUE(WriteHostFile(dir.File("compare.py"), kCompareCsv));
    EXPECT_EQ(RunTool("python3 '" + dir.File("compare.py") + "' '" + dir.File("t.csv") + "' cp932 '" +
                      dir.File("expected.txt") + "'"),
              0);

    if (RunTool("command -v soffice >/dev/null") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    // LibreOffice reads it as Shift-JIS and writes UTF-8; a line break inside
    // a cell comes back as LF.
    std::string convert = "cd '" + dir.Path() + "' && timeout 300 soffice -env:UserInstallation=file://" + dir.Path() +
                          "/profile --headless --infilter=CSV:44,34,64,1 --convert-to "
                          "'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir lo t.csv >/dev/null 2>&1";
    ASSERT_EQ(RunTool(convert), 0);
    EXPECT_EQ(RunTool("python3 '" + dir.File("compare.py") + "' '" + dir.File("lo/t.csv") + "' utf-8 '" +
                      dir.File("expected.txt") + "'"),
              0);
}

TEST_F(DbOutputReadersTest, TheIsqlScriptRunsInSqliteAndOnlyInserts)
{
    if (RunTool("command -v sqlite3 >/dev/null") != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    std::string japanese = WideToAnsiString(u"備考");
    CDbTableDef def = MakeTable("Shop Items", 2, 60);
    std::snprintf((char*)def.GetColumns()[1].name, DB_NAME_SIZE, "Item Name");
    std::snprintf((char*)def.GetColumns()[2].name, DB_NAME_SIZE, "%s", japanese.c_str());
    std::vector<std::string> values;
    for (const std::string& v : HardValues())
        if (v.find_first_of("\r\n\t") == std::string::npos)
            values.push_back(v);
    Write(def, values, DB_OUTPUT_ISQL, "E:\\s");
    // The script without its GO and SET lines, after a table t that an injection would drop.
    std::string script = "CREATE TABLE t (x);\nCREATE TABLE \"Shop Items\" (ID INT, \"Item Name\" TEXT, \"" + japanese +
                         "\" TEXT);\n";
    std::string data = ReadHostFile(dir.File("s-0.dat"));
    ASSERT_FALSE(data.empty());
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find("\r\n", at);
        std::string line = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? data.size() : end + 2;
        if (line != "GO" && line.rfind("SET ", 0) != 0)
            script += line + "\n";
    }
    ASSERT_TRUE(WriteHostFile(dir.File("script.sql"), script));
    std::string db = dir.File("s.db");
    ASSERT_EQ(RunTool("sqlite3 -bail '" + db + "' < '" + dir.File("script.sql") + "' 2>'" + dir.File("err.txt") + "'"), 0) << ReadHostFile(dir.File("err.txt"));
    ASSERT_EQ(RunTool("sqlite3 '" + db + "' \"SELECT hex(\\\"Item Name\\\") FROM \\\"Shop Items\\\" ORDER BY ID\" > '" +
                      dir.File("names.txt") + "' && sqlite3 '" + db +
                      "' \"SELECT name FROM sqlite_master WHERE name = 't'\" > '" + dir.File("tables.txt") + "'"),
              0);
    std::string expected;
    for (const std::string& v : values)
        expected += Hex(v) + "\n";
    EXPECT_EQ(ReadHostFile(dir.File("names.txt")), expected);
    EXPECT_EQ(ReadHostFile(dir.File("tables.txt")), "t\n");
}

TEST_F(DbOutputReadersTest, ScriptTextKeepsNamesAndValuesInside)
{
    CDbTableDef def = MakeTable("a]b", 2, 60);
    Write(def, {"x]y", "line1\r\nline2", "it's"}, DB_OUTPUT_ISQL, "E:\\q");
    std::string data = ReadHostFile(dir.File("q-0.dat"));
    EXPECT_NE(data.find("INSERT INTO [a]]b] ([ID],[NAME],[TEXT1])\r\n\tVALUES (0,'x]y','x');\r\n"), std::string::npos);
    // No line of the script comes from a value.
    EXPECT_NE(data.find("VALUES (1,'line1'+CHAR(13)+CHAR(10)+'line2','x');"), std::string::npos);
    EXPECT_NE(data.find("VALUES (2,'it''s','x');"), std::string::npos);
    // The unload file escapes its separator, backslashes and line ends, and
    // leaves the trail bytes of double-byte characters alone.
    CDbTableDef plain = MakeTable("U", 2, 60);
    GetDbNormalObjects().RemoveAll();
    std::string japanese = WideToAnsiString(u"表ソポ");
    Write(plain, {"a|b", "c\\d", "e\r\nf", japanese}, DB_OUTPUT_UNLOAD, "E:\\u", 64);
    EXPECT_EQ(ReadHostFile(dir.File("u.unl")), "0|a\\|b|x|\r\n1|c\\\\d|x|\r\n2|e\\\r\\\nf|x|\r\n3|" + japanese +
                                                   "|x|\r\n");
}

} // namespace
