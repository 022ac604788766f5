#include "database/DbTableExtractor.h"

#include "database/test/DbRecoveryFileReader.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testdb;

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsHostFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class DbOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    std::string Host(const std::string& name) { return dir.File("out/" + name); }
    std::string Read(const std::string& name) { return ReadHostFile(Host(name)); }
    static int WriteAll(CTestExtractor& x, int limit = -1) { return WriteAllRecords(x, limit); }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
};

TEST_F(DbOutputTest, EveryModeWritesItsFiles)
{
    DbBench bench;
    CDbTableDef def = MakeTable("ITEMS");
    PlaceNumberedObject(bench, def, 11, 2500, 37, 8, 1);
    bench.MakeRecords();
    struct File {
        const char* name;
        int lines; // CR LF pairs
        const char* first;
        const char* last;
    };
    struct Case {
        int mode;
        std::vector<File> files;
    } cases[] = {
        {DB_OUTPUT_SQLLOADER,
         {{"N00001.dat", 2500, "0,\"name0\"\r\n", "2499,\"name2499\"\r\n"},
          {"N00001.ctl", 10, "LOAD DATA\r\n  INFILE 'E:\\out\\m1\\N00001.dat'\r\n  APPEND\r\nINTO TABLE ITEMS\r\n"
                             "  FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'\r\n  TRAILING NULLCOLS\r\n("
                             "\r\n  ID,\r\n  NAME\r\n)\r\n",
           ")\r\n"},
          {"upload.bat", 1, "sqlldr userid=%1 control=N00001.ctl\r\n", "\r\n"}}},
        {DB_OUTPUT_ISQL,
         {{"N00001.bat", 17,
           "@echo off\r\n\r\nif x\"%1\" == x\"\" goto usage\r\nif x\"%2\" == x\"\" goto usage\r\n"
           "if x\"%3\" == x\"\" goto usage\r\n\r\n"
           "isql -S %1 -d %2 -U %3 -E -i N00001-0.dat\r\nisql -S %1 -d %2 -U %3 -E -i N00001-1.dat\r\n"
           "isql -S %1 -d %2 -U %3 -E -i N00001-2.dat\r\n\r\ngoto exit\r\n\r\n:usage\r\necho usage:\r\n"
           "echo   E:\\out\\m2\\N00001.bat server database_name login_id\r\n\r\n:exit\r\n",
           ":exit\r\n"},
          {"N00001-0.dat", 2011,
           "BEGIN TRANSACTION;\r\n\r\nSET DATEFORMAT dmy\r\nGO\r\n\r\nINSERT INTO [ITEMS] ([ID],[NAME])\r\n\tVALUES "
           "(0,'name0');\r\n",
           "\tVALUES (999,'name999');\r\n\r\nGO\r\n\r\nCOMMIT TRANSACTION;\r\n\r\n\r\n"},
          {"N00001-1.dat", 2011, "BEGIN TRANSACTION;\r\n",
           "\tVALUES (1999,'name1999');\r\n\r\nGO\r\n\r\nCOMMIT TRANSACTION;\r\n\r\n\r\n"},
          {"N00001-2.dat", 1011, "BEGIN TRANSACTION;\r\n",
           "\tVALUES (2499,'name2499');\r\n\r\nGO\r\n\r\nCOMMIT TRANSACTION;\r\n\r\n\r\n"}}},
        {DB_OUTPUT_CSV, {{"N00001.csv", 2501, "ID,NAME\r\n0,\"name0\"\r\n", "2499,\"name2499\"\r\n"}}},
        {DB_OUTPUT_UNLOAD,
         {{"N00001.unl", 2500, "0|name0|\r\n", "2499|name2499|\r\n"},
          {"upload_cmd", 3, "FILE E:\\out\\m4\\N00001.unl DELIMITER '|' 2;\r\nINSERT INTO ITEMS;\r\n\r\n",
           "ITEMS;\r\n\r\n"}}},
    };
    for (const Case& c : cases) {
        std::string folder = "m" + std::to_string(c.mode);
        ASSERT_EQ(::mkdir(Host(folder).c_str(), 0755), 0);
        CTestExtractor x(&bench.Volume(), def);
        std::string path = "E:\\out\\" + folder + "\\N00001";
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), path.c_str(), "E:\\out\\", c.mode)) << c.mode;
        EXPECT_EQ(WriteAll(x), 2500) << c.mode;
        EXPECT_EQ(x.GetRecordsWritten(), 2500u);
        EXPECT_TRUE(x.CloseOutput()) << c.mode;
        for (const File& f : c.files) {
            std::string text = Read(folder + "/" + f.name);
            EXPECT_EQ(CountOf(text, "\r\n"), f.lines) << c.mode << " " << f.name;
            EXPECT_EQ(text.substr(0, std::strlen(f.first)), f.first) << c.mode << " " << f.name;
            EXPECT_TRUE(EndsWith(text, f.last)) << c.mode << " " << f.name;
        }
    }
    // Another CSV separator leaves the SQL alone.
    {
        ASSERT_EQ(::mkdir(Host("semi").c_str(), 0755), 0);
        CTestExtractor x(&bench.Volume(), def);
        x.SetCsvSeparator(";");
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\semi\\N", "E:\\out\\", DB_OUTPUT_ISQL));
        x.WriteRecord();
        x.Close();
        EXPECT_NE(Read("semi/N-0.dat").find("INSERT INTO [ITEMS] ([ID],[NAME])\r\n\tVALUES (0,'name0');"),
                  std::string::npos);
    }
    // The password is never a batch argument.
    EXPECT_EQ(Read("m2/N00001.bat").find("%4"), std::string::npos);
    EXPECT_EQ(CountOf(Read("m2/N00001-0.dat"), "INSERT INTO ["), 1000);
    EXPECT_EQ(CountOf(Read("m2/N00001-2.dat"), "INSERT INTO ["), 500);

    // Mode 5, read back from the file's layout.
    CTestExtractor x(&bench.Volume(), def);
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\N00001", "E:\\out\\", DB_OUTPUT_RECOVERY));
    EXPECT_EQ(WriteAll(x), 2500);
    x.Close();
    RecoveryFile file(Read("N00001.dat"));
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.engine, kTestEngineType);
    EXPECT_EQ(file.insert, "insert into ITEMS(ID,NAME) values(?,?)");
    EXPECT_EQ(file.table, "ITEMS");
    EXPECT_EQ(file.columns, (std::vector<std::string>{"ID", "NAME"}));
    EXPECT_EQ(file.types, (std::vector<int>{11, 1}));
    EXPECT_EQ(file.count, 2500u);
    ASSERT_EQ(file.records.size(), 2500u);
    EXPECT_EQ(file.records[1234][0].value_or("?"), "1234");
    EXPECT_EQ(file.records[1234][1].value_or("?"), "name1234");
}

TEST_F(DbOutputTest, IsqlDataFilesNestAboveAMillionRecords)
{
    struct Case {
        ULONGLONG records;
        const char* dataFile;
        const char* batchLine;
    } cases[] = {
        {1000000, "N00001-0.dat", "-i N00001-0.dat\r\n"},
        {1000001, "00000/N00001-0000.dat", "-i 00000\\N00001-0000.dat\r\n"},
    };
    for (const Case& c : cases) {
        DbBench bench;
        CDbTableDef def = MakeTable("BIG");
        bench.PlacePage(def, 1, NumberedRows(def, 0, 5), 16);
        // The count the scan claims: only the first records are written here.
        GetDbNormalObjects().GetAt(0)->rowCount = c.records;
        bench.MakeRecords();
        std::string folder = std::to_string(c.records);
        ASSERT_EQ(::mkdir(Host(folder).c_str(), 0755), 0);
        CTestExtractor x(&bench.Volume(), def);
        std::string path = "E:\\out\\" + folder + "\\N00001";
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), path.c_str(), "E:\\out\\", DB_OUTPUT_ISQL));
        EXPECT_EQ(WriteAll(x, 3), 3);
        x.Close();
        EXPECT_EQ(CountOf(Read(folder + "/" + c.dataFile), "INSERT INTO [BIG]"), 3) << c.records;
        EXPECT_NE(Read(folder + "/N00001.bat").find(c.batchLine), std::string::npos) << c.records;
        EXPECT_EQ(IsHostFolder(Host(folder + "/00000")), c.records > 1000000) << c.records;
    }
}

TEST_F(DbOutputTest, ARecoveryFileStoppedEarlyCountsWhatItHolds)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T");
    bench.PlacePage(def, 1, NumberedRows(def, 0, 10), 16);
    bench.MakeRecords();
    CTestExtractor x(&bench.Volume(), def);
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\R", "E:\\out\\", DB_OUTPUT_RECOVERY));
    EXPECT_EQ(WriteAll(x, 7), 7);
    EXPECT_TRUE(x.CloseOutput());
    RecoveryFile file(Read("R.dat"));
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.count, 7u);
    EXPECT_EQ(file.records.size(), 7u);
}

TEST_F(DbOutputTest, FailingColumnsEndTheirRecord)
{
    // Five columns of which the record decodes three; a column that fails.
    DbBench bench;
    CDbTableDef def = MakeTable("T", 4, 4);
    std::vector<Row> rows = NumberedRows(def, 0, 3);
    rows[0].present = 3;
    rows[0].values = {"7", "a", "b", "c", "d"};
    rows[2].nulls = 1 << 2;
    bench.PlacePage(def, 1, rows, 16);
    bench.MakeRecords();
    struct Case {
        int mode;
        const char* file;
        std::string expected;
    } cases[] = {
        {DB_OUTPUT_CSV, "c.csv",
         // The failed record keeps the table's field count, the rest empty.
         "ID,NAME,TEXT1,TEXT2,TEXT3\r\n7,\"a\",\"b\",,\r\n1,\"name\",,,\r\n2,\"name\",,\"name\",\"name\"\r\n"},
        {DB_OUTPUT_UNLOAD, "c.unl", "7|a|b|\r\n1|name|name|name|name|\r\n2|name||name|name|\r\n"},
    };
    for (const Case& c : cases) {
        CTestExtractor x(&bench.Volume(), def);
        x.failRecord = 1;
        x.failColumn = 2;
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\c", "E:\\out\\", c.mode));
        EXPECT_EQ(x.WriteRecord(), 1);
        ASSERT_TRUE(x.MoveNext());
        EXPECT_EQ(x.WriteRecord(), c.mode == DB_OUTPUT_CSV ? 0 : 1);
        EXPECT_EQ(x.GetStatus(), DB_STATUS_NONE);
        ASSERT_TRUE(x.MoveNext());
        EXPECT_EQ(x.WriteRecord(), 1);
        EXPECT_TRUE(x.CloseOutput());
        EXPECT_EQ(Read(c.file), c.expected) << c.mode;
    }
    // The recovery file keeps K values: the failed one and those after it are NULL.
    CTestExtractor x(&bench.Volume(), def);
    x.failRecord = 1;
    x.failColumn = 2;
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\r", "E:\\out\\", DB_OUTPUT_RECOVERY));
    EXPECT_EQ(WriteAll(x), 3);
    x.Close();
    RecoveryFile file(Read("r.dat"));
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.records.size(), 3u);
    EXPECT_EQ(file.records[0].size(), 3u);
    ASSERT_EQ(file.records[1].size(), 5u);
    EXPECT_EQ(file.records[1][1].value_or("?"), "name");
    for (int i : {2, 3, 4})
        EXPECT_FALSE(file.records[1][(size_t)i].has_value()) << i;
    EXPECT_FALSE(file.records[2][2].has_value());
    EXPECT_EQ(file.records[2][3].value_or("?"), "name");
}

TEST_F(DbOutputTest, RecordTerminatorAndExtensions)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T");
    bench.PlacePage(def, 1, NumberedRows(def, 0, 2), 16);
    bench.MakeRecords();
    CTestExtractor x(&bench.Volume(), def);
    x.SetRecordTerminator("|");
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\L", "E:\\out\\", DB_OUTPUT_SQLLOADER));
    WriteAll(x);
    x.Close();
    EXPECT_NE(Read("L.ctl").find("  INFILE 'E:\\out\\L.dat' \"str X'7c'\"\r\n"), std::string::npos);
    EXPECT_EQ(Read("L.dat"), "0,\"name0\"|1,\"name1\"|");
    // CR LF as terminator gives X'0d0a'.
    CTestExtractor y(&bench.Volume(), def);
    y.SetRecordTerminator("\r\n");
    ASSERT_TRUE(y.OpenExtractorOutput(bench.Normal(0), "E:\\out\\M", "E:\\out\\", DB_OUTPUT_SQLLOADER));
    y.Close();
    EXPECT_NE(Read("M.ctl").find("\"str X'0d0a'\""), std::string::npos);
    EXPECT_EQ(Read("upload.bat"), "sqlldr userid=%1 control=L.ctl\r\nsqlldr userid=%1 control=M.ctl\r\n");

    struct Case {
        const char* path;
        const char* extension;
        const char* result;
    } cases[] = {{"E:\\a\\N.CSV", ".csv", "E:\\a\\N.CSV"}, {"E:\\a\\N", ".csv", "E:\\a\\N.csv"},
                 {"E:\\a\\N.csv.x", ".csv", "E:\\a\\N.csv.x.csv"}, {"", ".dat", ".dat"}};
    for (const Case& c : cases) {
        char out[64];
        AppendExtension(c.path, c.extension, out, sizeof out);
        EXPECT_STREQ(out, c.result) << c.path;
    }
    // An empty line break makes every line fail.
    CTestExtractor z(&bench.Volume(), def, "");
    ASSERT_FALSE(z.OpenExtractorOutput(bench.Normal(0), "E:\\out\\Z", "E:\\out\\", DB_OUTPUT_CSV));
    EXPECT_EQ(z.GetStatus(), DB_STATUS_WRITE_FAILED);
}

TEST_F(DbOutputTest, FilesStayInsideTheDestination)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T");
    bench.PlacePage(def, 1, NumberedRows(def, 0, 2), 16);
    bench.MakeRecords();
    CTestExtractor x(&bench.Volume(), def);
    EXPECT_FALSE(x.OpenExtractorOutput(bench.Normal(0), "E:\\elsewhere\\N", "E:\\out\\", DB_OUTPUT_CSV));
    EXPECT_FALSE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\..\\N", "E:\\out\\", DB_OUTPUT_CSV));
    EXPECT_FALSE(HostFileExists(dir.File("N.csv")));
    // Large-object folders: the record's name, the column and the groups of the record number.
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\N00001", "E:\\out\\", DB_OUTPUT_CSV));
    GetDbNormalObjects().GetAt(0)->rowCount = 2000000;
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\N00001", "E:\\out\\", DB_OUTPUT_CSV));
    x.m_columnIndex = 3;
    char path[DB_OUTPUT_PATH_SIZE];
    ASSERT_TRUE(x.MakeLargeObjectPath(1234567, path));
    EXPECT_STREQ(path, "N00001-f3\\1\\234\\");
    EXPECT_TRUE(IsHostFolder(Host("N00001-f3/1/234")));
    // Without a destination no folder is made.
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    EXPECT_FALSE(x.MakeLargeObjectPath(1, path));
    EXPECT_STREQ(path, "");
    x.Close();
}

TEST_F(DbOutputTest, ScriptNamesThatCannotBeQuotedAreRefused)
{
    DbBench bench;
    CDbTableDef plain = MakeTable("T");
    bench.PlacePage(plain, 1, NumberedRows(plain, 0, 2), 16);
    bench.MakeRecords();
    struct Case {
        const char* table;
        int mode;
        bool opens;
    } cases[] = {
        {"PLAIN_1$#", DB_OUTPUT_SQLLOADER, true},
        {"with space", DB_OUTPUT_SQLLOADER, true},
        {"quote\"inside", DB_OUTPUT_SQLLOADER, false},
        {"line\r\nbreak", DB_OUTPUT_SQLLOADER, false},
        {"with space", DB_OUTPUT_UNLOAD, false},
        {"x;DROP", DB_OUTPUT_UNLOAD, false},
        {"PLAIN", DB_OUTPUT_UNLOAD, true},
        {"a]b c", DB_OUTPUT_ISQL, true},
        {"line\nbreak", DB_OUTPUT_ISQL, false},
        {"line\nbreak", DB_OUTPUT_CSV, true},
        {"line\nbreak", DB_OUTPUT_RECOVERY, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        CDbTableDef def = MakeTable(c.table);
        CTestExtractor x(&bench.Volume(), def);
        std::string path = "E:\\out\\S" + std::to_string(n++);
        EXPECT_EQ(x.OpenExtractorOutput(bench.Normal(0), path.c_str(), "E:\\out\\", c.mode), c.opens)
            << c.table << " " << c.mode;
        if (!c.opens) {
            EXPECT_EQ(x.GetStatus(), DB_STATUS_UNSAFE_NAME) << c.table << " " << c.mode;
            x.Close();
            // A refused object leaves no file behind.
            for (const char* extension : {".ctl", ".dat", ".bat", ".unl", "-0.dat"})
                EXPECT_FALSE(HostFileExists(Host("S" + std::to_string(n - 1) + extension))) << c.table;
        }
    }
    EXPECT_NE(Read("S1.ctl").find("INTO TABLE \"with space\"\r\n"), std::string::npos);
    EXPECT_NE(Read("S0.ctl").find("INTO TABLE PLAIN_1$#\r\n"), std::string::npos);
}

} // namespace

namespace {

using namespace testdb;

TEST_F(DbOutputTest, ControlFileAndRecoveryHeaderFollowTheTypes)
{
    DbBench bench;
    CDbTableDef def;
    std::snprintf(def.name, sizeof def.name, "T");
    struct Column {
        const char* name;
        int type, length;
        const char* line;
    } columns[] = {
        {"A", 1, 100, "  A,"},
        {"B", 3, 101, "  B CHAR(101),"},
        {"C", 17, 10, "  C FLOAT EXTERNAL,"},
        {"D", 20, 19, "  D DATE(20) \"YYYY-MM-DD HH24:MI:SS\","},
        {"E", 24, 23, "  E DATE \"YYYY-MM-DD HH24:MI:SS\" \"SUBSTR(:E,1,19)\","},
        {"F", 27, 4, "  F,"},
        {"G", 28, 4, "  G"},
    };
    for (const Column& c : columns) {
        CDbColumnDef column;
        column.Set(c.name, c.type, c.length, 0, 1, 0, 0);
        def.AddColumn(column);
    }
    bench.PlacePage(def, 1, {}, 16);
    bench.MakeRecords();
    CTestExtractor x(&bench.Volume(), def);
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\K", "E:\\out\\", DB_OUTPUT_SQLLOADER));
    x.Close();
    std::string ctl = Read("K.ctl");
    for (const Column& c : columns)
        EXPECT_NE(ctl.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << c.line;
    CTestExtractor y(&bench.Volume(), def);
    ASSERT_TRUE(y.OpenExtractorOutput(bench.Normal(0), "E:\\out\\K", "E:\\out\\", DB_OUTPUT_RECOVERY));
    y.Close();
    std::string header = Read("K.dat");
    EXPECT_NE(header.find("insert into T(A,B,C,D,E,F,G) values(?,?,?,?,?,empty_clob(),empty_blob())"),
              std::string::npos);
}

// Large objects arrive in chunks from the engine.
class CChunkExtractor : public CTestExtractor {
public:
    using CTestExtractor::CTestExtractor;
    std::vector<std::string> chunks;
    size_t next = 0;
    int OpenLargeObject(int) override
    {
        next = 0;
        return 1;
    }
    int ReadLargeObject(BYTE* buffer, unsigned* length) override
    {
        if (next >= chunks.size()) {
            *length = 0;
            return 0;
        }
        std::memcpy(buffer, chunks[next].data(), chunks[next].size());
        *length = (unsigned)chunks[next++].size();
        return 1;
    }
    int CloseLargeObject() override { return 1; }
    int ValueLength() const { return m_valueLength; }
    int ValueComplete() const { return m_valueComplete; }
    bool WriteLargeObject(int column) { return WriteLargeObjectFile(column, false); }
};

TEST_F(DbOutputTest, LargeObjectTextIsReadUpToItsBuffer)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T");
    CChunkExtractor x(&bench.Volume(), def);
    struct Case {
        std::vector<std::string> chunks;
        int size;
        const char* text;
        int complete;
    } cases[] = {
        {{"abc", "def"}, 16, "abcdef", 1},
        {{"abc", "def"}, 5, "abcd", 0},
        {{}, 4, "", 1},
    };
    for (const Case& c : cases) {
        x.chunks = c.chunks;
        char buffer[16];
        ASSERT_TRUE(x.ReadLargeObjectText(0, buffer, c.size));
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(x.ValueLength(), (int)std::strlen(c.text));
        EXPECT_EQ(x.ValueComplete(), c.complete);
    }
    // UTF-16 chunks (low byte first) become code page 932 text.
    std::u16string wide = u"日本";
    x.chunks = {std::string((const char*)wide.data(), wide.size() * 2)};
    char buffer[16];
    ASSERT_TRUE(x.ReadLargeObjectUtf16Text(0, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), WideToAnsiString(u"日本"));
    EXPECT_EQ(x.ValueComplete(), 1);
}

TEST_F(DbOutputTest, LargeObjectTextFilesOfOtherCharactersAreUtf8)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T");
    PlaceNumberedObject(bench, def, 11, 1, 37, 8, 1);
    bench.MakeRecords();
    def.GetColumns()[1].typeCode = 37;
    struct Case {
        std::u16string text;
        std::string file; // as written
    } cases[] = {
        {u"日本語", WideToAnsiString(u"日本語")},
        {u"Constitución 東京", "Constituci\xC3\xB3n \xE6\x9D\xB1\xE4\xBA\xAC"},
    };
    for (const Case& c : cases) {
        CChunkExtractor x(&bench.Volume(), def);
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), "E:\\out\\lob", "E:\\out\\", DB_OUTPUT_CSV));
        // Two chunks: the accented letter is met in the second.
        std::string bytes((const char*)c.text.data(), c.text.size() * 2);
        x.chunks = {bytes.substr(0, 4), bytes.substr(4)};
        ASSERT_TRUE(x.WriteLargeObject(1));
        x.CloseOutput();
        EXPECT_EQ(Read("N00001-f0/0.dat"), c.file);
    }
}

} // namespace
