// The outputs read by real readers: the CSV by Python's csv module and by
// LibreOffice, the isql script by sqlite3. Characters code page 932 lacks
// leave every text output in UTF-8.
#include "database/DbTableExtractor.h"

#include "database/test/DbTestBench.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/win32/UserDefinedCodes.h"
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

// Accented and Japanese text side by side: the accented letters travel as
// run-local codes inside the program.
std::vector<std::string> AccentedValues()
{
    return {Utf8ToAnsi("Constitución 2222, 東京都港区"), Utf8ToAnsi("Berguvsvägen 8"), Utf8ToAnsi("a,\"ä\"")};
}

const std::string kByteOrderMark = "\xEF\xBB\xBF";

// Values in code page 932 that break naive writers: the separator, quotes,
// a line end, Japanese text with trail bytes 0x5C and 0x7C.
std::vector<std::string> HardValues()
{
    return {"a,b", "say \"hi\"", "line1\r\nline2", WideToAnsiString(u"日本語の表ソポ"), "'); DROP TABLE t; --",
            "O'Reilly", "tab\there", "plain"};
}

// The CSV's records as the reader gives them, as hex in UTF-8, one field a line.
const char* kCompareCsv = R"(import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding=sys.argv[2], newline='')))
want = [l.rstrip('\n').split(',') for l in open(sys.argv[3], encoding='ascii')]
got = [[bytes.fromhex(h).decode('utf-8').replace('\r\n', '\n' if sys.argv[2] != 'cp932' else '\r\n') for h in r] for r in want]
if rows != got:
    print('read', rows, '\nwanted', got)
    sys.exit(1)
)";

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

    // The CSV file's records (ID, NAME, TEXT1) as Python's csv module reads
    // them in encoding, then as LibreOffice reads them in its character set
    // (a filter number) and writes them in UTF-8: both give the values.
    void ExpectCsvReadsBack(const std::string& name, const std::vector<std::string>& values, const char* encoding,
                            int libreOfficeCharset)
    {
        if (RunTool("command -v python3 >/dev/null") != 0)
            GTEST_SKIP() << "python3 is not installed";
        // The expected records, each field as the hex of its UTF-8 text.
        std::string expected = Hex("ID") + "," + Hex("NAME") + "," + Hex("TEXT1") + "\n";
        for (size_t i = 0; i < values.size(); ++i)
            expected += Hex(std::to_string(i)) + "," + Hex(AnsiToUtf8(values[i])) + "," + Hex("x") + "\n";
        ASSERT_TRUE(WriteHostFile(dir.File("expected.txt"), expected));
        ASSERT_TRUE(WriteHostFile(dir.File("compare.py"), kCompareCsv));
        EXPECT_EQ(RunTool("python3 '" + dir.File("compare.py") + "' '" + dir.File(name) + "' " + encoding + " '" +
                          dir.File("expected.txt") + "'"),
                  0);

        if (RunTool("command -v soffice >/dev/null") != 0)
            GTEST_SKIP() << "LibreOffice is not installed";
        // A line break inside a cell comes back as LF.
        std::string convert = "cd '" + dir.Path() + "' && timeout 300 soffice -env:UserInstallation=file://" +
                              dir.Path() + "/profile --headless --infilter=CSV:44,34," +
                              std::to_string(libreOfficeCharset) +
                              ",1 --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir lo '" + name +
                              "' >/dev/null 2>&1";
        ASSERT_EQ(RunTool(convert), 0);
        EXPECT_EQ(RunTool("python3 '" + dir.File("compare.py") + "' '" + dir.File("lo/" + name) + "' utf-8 '" +
                          dir.File("expected.txt") + "'"),
                  0);
    }

    DbBench bench;
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
};

TEST_F(DbOutputReadersTest, CsvReadsBackInPythonAndLibreOffice)
{
    CDbTableDef def = MakeTable("T", 2, 60);
    std::vector<std::string> values = HardValues();
    Write(def, values, DB_OUTPUT_CSV, "E:\\t");
    // Shift-JIS (LibreOffice's 64).
    ExpectCsvReadsBack("t.csv", values, "cp932", 64);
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

TEST_F(DbOutputReadersTest, AccentedCsvReadsBackInPythonAndLibreOfficeAndTwoRunsAgree)
{
    ResetUserDefinedCodesForTest();
    std::vector<std::string> values = AccentedValues();
    values.push_back(WideToAnsiString(u"日本語の表ソポ"));
    Write(MakeTable("T", 2, 60), values, DB_OUTPUT_CSV, "E:\\t");
    std::string csv = ReadHostFile(dir.File("t.csv"));
    ASSERT_EQ(csv.substr(0, 3), kByteOrderMark);
    EXPECT_NE(csv.find("Constituci\xC3\xB3n 2222, \xE6\x9D\xB1\xE4\xBA\xAC"), std::string::npos);

    // Another run that met other characters first, so that its codes differ,
    // writes the same bytes.
    ResetUserDefinedCodesForTest();
    EXPECT_FALSE(Utf8ToAnsi("ĉ€ά ß").empty());
    GetDbNormalObjects().RemoveAll();
    std::vector<std::string> again = AccentedValues();
    again.push_back(WideToAnsiString(u"日本語の表ソポ"));
    ASSERT_NE(again[1], values[1]);
    Write(MakeTable("T", 2, 60), again, DB_OUTPUT_CSV, "E:\\t2", 64);
    EXPECT_EQ(ReadHostFile(dir.File("t2.csv")), csv);

    // UTF-8 after its mark (LibreOffice's 76).
    ExpectCsvReadsBack("t.csv", again, "utf-8-sig", 76);
}

TEST_F(DbOutputReadersTest, EveryTextModeLeavesAccentsInUtf8AndJapaneseInCodePage932)
{
    struct Case {
        int mode;
        const char* file;   // the data file of the output at E:\\mN
        bool byteOrderMark; // CSV and scripts say UTF-8 by one
    } cases[] = {
        {DB_OUTPUT_SQLLOADER, "m1.dat", false},
        {DB_OUTPUT_ISQL, "m2-0.dat", true},
        {DB_OUTPUT_CSV, "m3.csv", true},
        {DB_OUTPUT_UNLOAD, "m4.unl", false},
    };
    const std::string japanese = WideToAnsiString(u"日本語の表ソポ");
    ULONGLONG sector = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = "E:\\m" + std::to_string(c.mode);
        GetDbNormalObjects().RemoveAll();
        Write(MakeTable("T", 2, 60), AccentedValues(), c.mode, path.c_str(), sector);
        sector += 48;
        std::string data = ReadHostFile(dir.File(c.file));
        EXPECT_EQ(data.compare(0, 3, kByteOrderMark) == 0, c.byteOrderMark);
        std::string text = c.byteOrderMark ? data.substr(3) : data;
        // All of it UTF-8, with the real characters.
        EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(text)), text);
        EXPECT_NE(text.find("Constituci\xC3\xB3n 2222, \xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD"), std::string::npos);
        EXPECT_NE(text.find("Berguvsv\xC3\xA4gen 8"), std::string::npos);
        if (c.mode == DB_OUTPUT_SQLLOADER) {
            EXPECT_EQ(ReadHostFile(dir.File("m1.ctl")).find("LOAD DATA\r\nCHARACTERSET UTF8\r\n  INFILE 'E:\\m1.dat'"),
                      0u);
        }

        // Japanese text alone stays in code page 932, without a mark.
        GetDbNormalObjects().RemoveAll();
        std::string jpath = path + "j";
        Write(MakeTable("T", 2, 60), {japanese, "plain"}, c.mode, jpath.c_str(), sector);
        sector += 48;
        std::string name = c.file;
        std::string jdata = ReadHostFile(dir.File(name.insert(2, "j")));
        EXPECT_NE(jdata.find(japanese), std::string::npos);
        EXPECT_NE(jdata.compare(0, 3, kByteOrderMark), 0);
        if (c.mode == DB_OUTPUT_SQLLOADER) {
            EXPECT_EQ(ReadHostFile(dir.File("m1j.ctl")).find("CHARACTERSET"), std::string::npos);
        }
    }
    // Nothing is left beside the outputs.
    EXPECT_EQ(RunTool("ls '" + dir.Path() + "' | grep -q utf8"), 1);

    // A destination folder of such characters: the command and batch files
    // name it in UTF-8.
    ASSERT_EQ(::mkdir(dir.File("Donn\xC3\xA9" "es").c_str(), 0755), 0);
    const std::string folder = Utf8ToAnsi("E:\\Données\\");
    for (int mode : {DB_OUTPUT_UNLOAD, DB_OUTPUT_ISQL}) {
        GetDbNormalObjects().RemoveAll();
        Write(MakeTable("T", 2, 60), {"plain"}, mode, (folder + "d").c_str(), sector);
        sector += 48;
    }
    EXPECT_EQ(ReadHostFile(dir.File("Donn\xC3\xA9" "es/upload_cmd")).find("FILE E:\\Donn\xC3\xA9" "es\\d.unl "), 0u);
    EXPECT_NE(ReadHostFile(dir.File("Donn\xC3\xA9" "es/d.bat")).find("echo   E:\\Donn\xC3\xA9" "es\\d.bat server"),
              std::string::npos);
}

} // namespace
