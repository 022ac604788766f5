#include "database/DbTableDef.h"

#include "database/DbObjectPages.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/TestDrives.h"
#include "resources/ProgramResources.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

CDbColumnDef Column(const char* name, int type, int length, int scale, int nullable, short a = 0, short b = 0)
{
    CDbColumnDef c;
    c.Set(name, type, length, scale, nullable, a, b);
    return c;
}

// The text of the lines between "(" and ");".
std::string ColumnLines(const CDbTableDef& def)
{
    std::string text = def.BuildCreateTableText("T").Str();
    size_t open = text.find("(\r\n");
    size_t close = text.rfind(");\r\n");
    return text.substr(open + 3, close - open - 3);
}

TEST(DbTableDefTest, TypeNamesAndClasses)
{
    RegisterProgramResources();
    struct Case {
        int code;
        const char* name;
    } cases[] = {{1, "CHAR"}, {4, "VARCHAR2"}, {6, "LONG VARCHAR"}, {17, "NUMBER"}, {24, "DATETIME"},
                 {36, "SQL_VARIANT"}, {50, "BFILE"}, {0, ""}, {51, ""}, {-3, ""}};
    for (const Case& c : cases) {
        char name[DB_NAME_SIZE];
        GetDbTypeName(c.code, name);
        EXPECT_STREQ(name, c.name) << c.code;
        if (*c.name) {
            EXPECT_EQ(GetDbTypeCode(c.name), c.code) << c.name;
        }
    }
    // Exact and case-sensitive; unknown names read as 0.
    EXPECT_EQ(GetDbTypeCode("varchar2"), 0);
    EXPECT_EQ(GetDbTypeCode("CURRENCY"), 0);
    EXPECT_EQ(GetDbTypeCode(""), 0);
    for (int code = 1; code <= DB_TYPE_CODE_MAX; ++code)
        EXPECT_EQ(GetDbTypeCode(GetDbTypeNameText(code)), code);
    EXPECT_TRUE(IsDbNumericType(17) && IsDbNumericType(53) && !IsDbNumericType(20));
    EXPECT_TRUE(IsDbDateTimeType(22) && !IsDbDateTimeType(25));
    EXPECT_TRUE(IsDbMoneyType(51) && IsDbCharType(39) && IsDbBinaryType(100) && IsDbLargeObjectType(56));
    EXPECT_EQ(Column("A", 10, 0, 0, 1).GetDisplayLength(), 5);
    EXPECT_EQ(Column("A", 27, 0, 0, 1).GetDisplayLength(), 100);
    EXPECT_EQ(Column("A", 20, 0, 0, 1).GetDisplayLength(), 13);
    EXPECT_EQ(Column("A", 20, 7, 0, 1).GetDisplayLength(), 7);
    EXPECT_EQ(Column("A", 3, 0, 0, 1).GetDisplayLength(), 0);
}

TEST(DbTableDefTest, CreateTableLines)
{
    CCorvessaDoc doc;
    CDbTableDef def;
    def.AddColumn(Column("NAME", 4, 20, 0, 0));
    def.AddColumn(Column("PRICE", 17, 10, 2, 1));
    def.AddColumn(Column("QTY", 11, 4, 0, 1));
    def.AddColumn(Column("NOTE", 35, 0, 0, 1));
    struct Case {
        DWORD engine;
        const char* lines;
    } cases[] = {
        {1, "\tNAME\tVARCHAR2(20) NOT NULL,\r\n\tPRICE\tNUMBER(10,2),\r\n\tQTY\tINT(4),\r\n\tNOTE\tTEXT\r\n"},
        // SQL Server's INT takes no length.
        {4, "\tNAME\tVARCHAR2(20) NOT NULL,\r\n\tPRICE\tNUMBER(10,2),\r\n\tQTY\tINT,\r\n\tNOTE\tTEXT\r\n"},
    };
    for (const Case& c : cases) {
        doc.m_dbEngine = c.engine;
        EXPECT_EQ(ColumnLines(def), c.lines) << c.engine;
    }
    // Precision and scale; a scale alone.
    CDbTableDef numbers;
    numbers.AddColumn(Column("AMOUNT", 18, 10, 2, 1));
    numbers.AddColumn(Column("N", 19, 0, 3, 1));
    EXPECT_EQ(ColumnLines(numbers), "\tAMOUNT\tDECIMAL(10,2),\r\n\tN\tNUMERIC(0,3)\r\n");
    EXPECT_EQ(def.BuildCreateTableText("SHOP").Str().substr(0, 18), "CREATE TABLE SHOP\r");
    EXPECT_EQ(def.BuildCreateTableText("SHOP").Str().substr(def.BuildCreateTableText("SHOP").GetLength() - 4), ");\r\n");
}

TEST(DbTableDefTest, CreateTableTextQuotesNamesAsTheEngineDoes)
{
    struct Case {
        const char* name;
        int engine;
        const char* quoted;
    } cases[] = {
        {"Order Details", 4, "[Order Details]"}, {"Order Details", 3, "[Order Details]"},
        {"Order Details", 1, "\"Order Details\""}, {"a]b", 4, "[a]]b]"}, {"say \"x\"", 2, "\"say \"\"x\"\"\""},
        {"sales.customer", 5, "sales.customer"}, {"ORDERS", 4, "ORDERS"}, {"1st", 0, "\"1st\""},
        // A double-byte character whose trail byte is "]" (0x5D) stays whole.
        {"\x83\x5D]", 4, "[\x83\x5D]]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDbTableDef def;
        def.AddColumn(Column(c.name, 11, 10, 0, 1));
        std::string text = def.BuildCreateTableText(c.name, c.engine).Str();
        EXPECT_EQ(text.substr(0, text.find("\r\n")), std::string("CREATE TABLE ") + c.quoted);
        EXPECT_NE(text.find(std::string("\t") + c.quoted + "\t"), std::string::npos) << text;
    }
}

TEST(DbTableDefTest, CreateTableTextGrowsPastOldBuffers)
{
    CDbTableDef def;
    std::string longName(135, 'C');
    for (int i = 0; i < 400; ++i) {
        longName[0] = (char)('A' + i % 26);
        def.AddColumn(Column(longName.c_str(), 3, 100, 0, 0));
    }
    CString text = def.BuildCreateTableText("WIDE");
    EXPECT_GT(text.GetLength(), 32767);
    EXPECT_EQ(text.Str().substr(text.GetLength() - 4), ");\r\n");
}

TEST(DbTableDefTest, NumberedNamesAndLookups)
{
    CDbTableList list;
    for (const char* name : {"TABLE001", "TABLE003"}) {
        CDbTableDef* def = new CDbTableDef;
        std::snprintf(def->name, sizeof def->name, "%s", name);
        list.Add(def);
    }
    char name[DB_NAME_SIZE];
    ASSERT_TRUE(list.MakeDefaultName(name));
    EXPECT_STREQ(name, "TABLE002");
    list.GetAt(0)->objectId = 7;
    list.GetAt(1)->objectId = 7;
    list.GetAt(1)->objectKey2 = 3;
    list.GetAt(1)->objectId2 = 9;
    EXPECT_EQ(list.FindByObjectId(7), 0);
    EXPECT_EQ(list.FindByKeys(3, 7), 1);
    EXPECT_EQ(list.FindByEitherId(9), 1);
    EXPECT_EQ(list.FindByEitherId(7), 0);
    EXPECT_EQ(list.FindByName("TABLE003"), 1);
    EXPECT_EQ(list.FindByName("table003"), -1);
    EXPECT_FALSE(list.IsNameFree(0, "TABLE003"));
    EXPECT_TRUE(list.IsNameFree(1, "TABLE003"));
    EXPECT_TRUE(list.GetAt(1)->MatchesObjectIds(7, 9));
    EXPECT_FALSE(list.GetAt(0)->MatchesObjectIds(7, 0));
    CDbObjectPages object;
    std::snprintf(object.tableName, sizeof object.tableName, "TABLE003");
    EXPECT_EQ(list.FindForObject(&object), list.GetAt(1));
    // Copies leave engineValue2 alone.
    list.GetAt(0)->engineValue2 = 5;
    list.GetAt(1)->engineValue2 = 6;
    list.GetAt(1)->AddColumn(Column("X", 1, 2, 0, 1));
    ASSERT_TRUE(list.SetAt(0, *list.GetAt(1)));
    EXPECT_EQ(list.GetAt(0)->engineValue2, 5u);
    EXPECT_EQ(list.GetAt(0)->GetColumnCount(), 1);
    EXPECT_STREQ(list.GetAt(0)->name, "TABLE003");
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_FALSE(list.RemoveAt(5));
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(DbTableDefTest, ColumnEditing)
{
    CDbTableDef def;
    EXPECT_EQ(def.tableFlag, 1);
    def.AddColumn(Column("A", 1, 1, 0, 1));
    def.AddColumn(Column("C", 1, 1, 0, 1));
    ASSERT_TRUE(def.InsertColumn(1, Column("B", 1, 1, 0, 1)));
    EXPECT_EQ(def.FindColumn("B"), 1);
    EXPECT_EQ(def.FindColumn("b"), -1);
    EXPECT_FALSE(def.SetColumn(3, Column("D", 1, 1, 0, 1)));
    CDbColumnDef copy;
    EXPECT_TRUE(def.GetColumnCopy(2, &copy));
    EXPECT_STREQ(copy.name, "C");
    EXPECT_FALSE(def.GetColumnCopy(3, &copy));
    EXPECT_EQ(def.GetColumn(3), nullptr);
    def.requiredColumns = 2;
    EXPECT_EQ(def.GetLastFigure(), 2);
    EXPECT_TRUE(def.RemoveColumn(0));
    def.RemoveAllColumns();
    EXPECT_EQ(def.GetColumnCount(), 0);
    EXPECT_EQ(def.requiredColumns, 0);
}

// ---- the .TBL file ----

class TableFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramResources();
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    std::string Host(const std::string& name) { return dir.File(name); }

    // A list the failed reads must leave as it is.
    static void FillKept(CDbTableList& list)
    {
        CDbTableDef* def = new CDbTableDef;
        std::snprintf(def->name, sizeof def->name, "KEPT");
        def->AddColumn(Column("K", 3, 9, 0, 1));
        list.Add(def);
        list.m_engineType = 3;
        list.m_engineVersion = 7;
    }
    static void ExpectKept(const CDbTableList& list, const char* what)
    {
        ASSERT_EQ(list.GetCount(), 1) << what;
        EXPECT_STREQ(list.GetAt(0)->name, "KEPT") << what;
        EXPECT_EQ(list.GetAt(0)->GetColumnCount(), 1) << what;
        EXPECT_EQ(list.m_engineType, 3) << what;
        EXPECT_EQ(list.m_engineVersion, 7) << what;
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

void ExpectSameDefs(const CDbTableDef& a, const CDbTableDef& b)
{
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.objectKey1, b.objectKey1);
    EXPECT_EQ(a.objectKey2, b.objectKey2);
    EXPECT_EQ(a.objectId, b.objectId);
    EXPECT_EQ(a.engineValue1, b.engineValue1);
    EXPECT_EQ(a.engineValue5, b.engineValue5);
    EXPECT_EQ(a.tableFlag, b.tableFlag);
    EXPECT_EQ(a.requiredColumns, b.requiredColumns);
    ASSERT_EQ(a.GetColumnCount(), b.GetColumnCount());
    for (int i = 0; i < a.GetColumnCount(); ++i) {
        const CDbColumnDef& x = *a.GetColumn(i);
        const CDbColumnDef& y = *b.GetColumn(i);
        EXPECT_STREQ(x.name, y.name);
        EXPECT_EQ(x.typeCode, y.typeCode);
        EXPECT_EQ(x.length, y.length);
        EXPECT_EQ(x.scale, y.scale);
        EXPECT_EQ(x.nullable, y.nullable);
        EXPECT_EQ(x.layoutA, y.layoutA);
        EXPECT_EQ(x.layoutB, y.layoutB);
    }
}

TEST_F(TableFileTest, TwoDefinitionsRoundTrip)
{
    CDbTableList list;
    list.m_engineType = 4;
    list.m_engineVersion = 2000;
    CDbTableDef* a = new CDbTableDef;
    std::snprintf(a->name, sizeof a->name, "%s", std::string(135, 'N').c_str());
    a->objectKey1 = -1;
    a->objectKey2 = 2;
    a->objectId = 0x12345678;
    a->engineValue1 = 11;
    a->engineValue2 = 99;
    a->engineValue3 = 33;
    a->engineValue5 = -5;
    a->catalogRows = 1000;
    a->tableFlag = 0;
    a->requiredColumns = 1;
    a->AddColumn(Column("ID", 11, 4, 0, 0, 1, 4));
    a->AddColumn(Column("TEXT", 4, 2000, 0, 1, 2, -1));
    a->AddColumn(Column("UNTYPED", 0, 0, 0, 1, -32768, 32767));
    CDbTableDef* b = new CDbTableDef;
    std::snprintf(b->name, sizeof b->name, "B");
    b->AddColumn(Column("AMOUNT", 18, 12, 3, 1));
    list.Add(a);
    list.Add(b);
    ASSERT_TRUE(list.WriteTableDefFile("E:\\defs.tbl"));

    CDbTableList read;
    ASSERT_TRUE(read.ReadTableDefFile("E:\\defs.tbl"));
    EXPECT_EQ(read.m_engineType, 4);
    EXPECT_EQ(read.m_engineVersion, 2000);
    ASSERT_EQ(read.GetCount(), 2);
    ExpectSameDefs(*read.GetAt(0), *a);
    ExpectSameDefs(*read.GetAt(1), *b);
    // What the file does not hold comes back 0.
    EXPECT_EQ(read.GetAt(0)->engineValue2, 0u);
    EXPECT_EQ(read.GetAt(0)->engineValue3, 0);
    EXPECT_EQ(read.GetAt(0)->catalogRows, 0u);
    EXPECT_EQ(read.GetAt(0)->tableFlag, 0);
}

// A file laid out field by field from the format's table.
std::string HandMadeFile(int lastColumnCut = 0, int nameLength = 5, int magicByte = -1)
{
    auto be32 = [](int v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[(size_t)i] = (char)(v >> (24 - 8 * i));
        return s;
    };
    auto be16 = [](int v) { return std::string{(char)(v >> 8), (char)v}; };
    std::string magic = std::string("Velmorant DB Table File V 1.1\n\r") + std::string(33, '\0');
    if (magicByte >= 0)
        magic[(size_t)magicByte] ^= 1;
    std::string f = magic + be32(1) + be32(9) + be32(1);
    f += std::string(1, (char)nameLength) + std::string((size_t)nameLength, 'T');
    f += be32(10) + be32(20) + be32(30) + be32(40) + be32(50) + be32(1) + be32(2) + be32(2);
    f += std::string(1, 2) + "C1" + std::string(1, 8) + "VARCHAR2" + be32(20) + be32(0) + be32(0) + be16(3) + be16(-2);
    std::string last = std::string(1, 2) + "C2" + std::string(1, 6) + "NUMBER" + be32(10) + be32(2) + be32(1) +
                       be16(4) + be16(8);
    f += last.substr(0, last.size() - (size_t)lastColumnCut);
    return f;
}

TEST_F(TableFileTest, AFileMadeFromTheLayoutReads)
{
    ASSERT_TRUE(WriteHostFile(Host("hand.tbl"), HandMadeFile()));
    CDbTableList list;
    ASSERT_TRUE(list.ReadTableDefFile("E:\\hand.tbl"));
    EXPECT_EQ(list.m_engineType, 1);
    EXPECT_EQ(list.m_engineVersion, 9);
    ASSERT_EQ(list.GetCount(), 1);
    CDbTableDef expected;
    std::snprintf(expected.name, sizeof expected.name, "TTTTT");
    expected.objectKey1 = 10;
    expected.objectKey2 = 20;
    expected.objectId = 30;
    expected.engineValue1 = 40;
    expected.engineValue5 = 50;
    expected.tableFlag = 1;
    expected.requiredColumns = 2;
    expected.AddColumn(Column("C1", 4, 20, 0, 0, 3, -2));
    expected.AddColumn(Column("C2", 17, 10, 2, 1, 4, 8));
    ExpectSameDefs(*list.GetAt(0), expected);
    // The writer makes the same bytes.
    ASSERT_TRUE(list.WriteTableDefFile("E:\\again.tbl"));
    EXPECT_EQ(ReadHostFile(Host("again.tbl")), HandMadeFile());
}

TEST_F(TableFileTest, DamagedFilesLeaveTheListAsItWas)
{
    std::string millionTables = HandMadeFile();
    millionTables.replace(72, 4, std::string("\x00\x0F\x42\x40", 4));
    std::string millionColumns = HandMadeFile();
    millionColumns.replace(76 + 1 + 5 + 28, 4, std::string("\x00\x0F\x42\x40", 4));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"magic differs in byte 40", HandMadeFile(0, 5, 40)},
        {"magic differs in byte 0", HandMadeFile(0, 5, 0)},
        {"name length 136", HandMadeFile(0, 136)},
        {"cut in the last column record", HandMadeFile(3)},
        {"cut after the header", HandMadeFile().substr(0, 76)},
        {"empty", ""},
        {"a million tables claimed", millionTables},
        {"a million columns claimed", millionColumns},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteHostFile(Host("bad.tbl"), c.bytes));
        CDbTableList list;
        FillKept(list);
        EXPECT_FALSE(list.ReadTableDefFile("E:\\bad.tbl")) << c.what;
        ExpectKept(list, c.what);
    }
    CDbTableList list;
    FillKept(list);
    EXPECT_FALSE(list.ReadTableDefFile("E:\\missing.tbl"));
    ExpectKept(list, "missing file");
}

TEST_F(TableFileTest, AFailedWriteLeavesNoFile)
{
    ASSERT_EQ(::symlink("/dev/full", Host("full.tbl").c_str()), 0);
    CDbTableList list;
    FillKept(list);
    EXPECT_FALSE(list.WriteTableDefFile("E:\\full.tbl"));
    struct stat st;
    EXPECT_NE(::lstat(Host("full.tbl").c_str(), &st), 0);
    EXPECT_FALSE(list.WriteTableDefFile("E:\\nofolder\\x.tbl"));
}

} // namespace
