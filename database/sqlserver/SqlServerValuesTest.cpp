// Value texts of the stored forms, read through a built row; text, ntext and
// image values through text pointers and text trees on a volume; values in
// the output modes.
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/SqlServerValues.h"
#include "database/sqlserver/test/SqlServerColumnText.h"
#include "database/sqlserver/test/SqlServerPageBuilder.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace sqlpage;

namespace {

struct ValueCase {
    const char* what;
    int type;
    int length;
    int scale;
    Bytes bytes;
    const char* text; // nullptr: the column fails
};

void CheckCases(const std::vector<ValueCase>& cases)
{
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        std::string text = ColumnText(c.type, c.length, c.scale, c.bytes, &ok);
        if (!c.text) {
            EXPECT_FALSE(ok) << text;
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(text, c.text);
    }
}

Bytes DateTime(uint32_t ticks, uint32_t days)
{
    Bytes b = Le32(ticks);
    Bytes d = Le32(days);
    b.insert(b.end(), d.begin(), d.end());
    return b;
}

Bytes SmallDateTime(unsigned minutes, unsigned days)
{
    Bytes b = Le16(minutes);
    Bytes d = Le16(days);
    b.insert(b.end(), d.begin(), d.end());
    return b;
}

} // namespace

TEST(SqlServerValues, StoredFormsAsTexts)
{
    CheckCases({
        {"DATETIME 0/0", 24, 23, 3, DateTime(0, 0), "1900-01-01 00:00:00.000"},
        {"DATETIME 299 ticks", 24, 23, 3, DateTime(299, 0), "1900-01-01 00:00:00.997"},
        {"DATETIME 1 tick", 24, 23, 3, DateTime(1, 0), "1900-01-01 00:00:00.003"},
        {"DATETIME 2 ticks", 24, 23, 3, DateTime(2, 0), "1900-01-01 00:00:00.007"},
        {"DATETIME last day", 24, 23, 3, DateTime(0, 2958463), "9999-12-31 00:00:00.000"},
        {"DATETIME day 2958464", 24, 23, 3, DateTime(0, 2958464), nullptr},
        {"DATETIME negative day", 24, 23, 3, DateTime(0, 0xFFFFFFFF), nullptr},
        {"DATETIME leap day 2000", 24, 23, 3, DateTime(0, 36583), "2000-02-29 00:00:00.000"},
        {"SMALLDATETIME 1439/0", 23, 16, 0, SmallDateTime(1439, 0), "1900-01-01 23:59:00"},
        {"SMALLDATETIME 65535", 23, 16, 0, SmallDateTime(0, 65535), "2079-06-06 00:00:00"},
        {"SMALLMONEY -12345", 25, 10, 4, Le32((uint32_t)-12345), "-1.2345"},
        {"MONEY 5", 26, 19, 4, Le64(5), "0.0005"},
        {"MONEY large", 26, 19, 4, Le64(9223372036854775807ull), "922337203685477.5807"},
        {"DECIMAL scale 2, sign 1, 5", 18, 5, 2, Bytes{1, 5, 0, 0}, "0.05"},
        {"DECIMAL scale 2, sign 0, 12345", 18, 5, 2, Bytes{0, 0x39, 0x30, 0}, "-123.45"},
        {"DECIMAL scale 0", 18, 5, 0, Bytes{1, 0x39, 0x30, 0}, "12345"},
        {"DECIMAL scale 4 over 3 digits", 18, 5, 4, Bytes{1, 0x7B, 0, 0}, "0.0123"},
        {"BIT 0xFF", 31, 1, 0, Bytes{0xFF}, "1"},
        {"BIT 0x02", 31, 1, 0, Bytes{0x02}, "0"},
        {"TINYINT 0xFF", 9, 3, 0, Bytes{0xFF}, "255"},
        {"SMALLINT -1", 10, 5, 0, Le16(0xFFFF), "-1"},
        {"INT", 11, 10, 0, Le32(0x80000000u), "-2147483648"},
        {"BIGINT", 13, 19, 0, Le64(0xFFFFFFFFFFFFFFFEull), "-2"},
        {"FLOAT", 14, 53, 0, Le64(0x400921FB54442D18ull), "3.141592654"},
        {"REAL", 16, 24, 0, Le32(0x3FC00000u), "1.500000"},
        {"TIMESTAMP", 22, 8, 0, Le64(0x0807060504030201ull), "0x0102030405060708"},
        {"BINARY", 47, 3, 0, Bytes{0xDE, 0xAD, 0x01}, "0xDEAD01"},
        {"VARBINARY", 38, 10, 0, Bytes{0x00, 0xFF}, "0x00FF"},
        {"VARCHAR", 3, 20, 0, Text("hello"), "hello"},
        {"NVARCHAR", 33, 20, 0, Wide("wide"), "wide"},
        {"CHAR", 1, 4, 0, Text("ab"), "ab  "},
    });
}

// Raw values from real servers, as the type tests of the OrcaMDF project
// (src/OrcaMDF.Core.Tests/Engine/SqlTypes/*Tests.cs) hold them.
TEST(SqlServerValues, SamplesFromRealServers)
{
    CheckCases({
        {"SqlDateTimeTests 1", 24, 23, 3, {0x5e, 0x3b, 0x5d, 0x00, 0x25, 0x91, 0x00, 0x00}, "2001-09-25 05:39:26.820"},
        {"SqlDateTimeTests 2", 24, 23, 3, {0xb6, 0x87, 0xf0, 0x00, 0xd1, 0x8b, 0x00, 0x00}, "1997-12-31 14:35:44.607"},
        {"SqlDateTimeTests 3", 24, 23, 3, {0x2d, 0xfd, 0x1c, 0x01, 0x4a, 0x75, 0x00, 0x00}, "1982-03-18 17:17:36.790"},
        {"SqlDateTimeTests 4", 24, 23, 3, {0xff, 0x81, 0x8b, 0x01, 0x7f, 0x24, 0x2d, 0x00}, "9999-12-31 23:59:59.997"},
        {"SqlSmallDateTimeTests 1", 23, 16, 0, {0xab, 0x02, 0x5d, 0x26}, "1926-11-22 11:23:00"},
        {"SqlSmallDateTimeTests 2", 23, 16, 0, {0x49, 0x03, 0x99, 0x09}, "1906-09-24 14:01:00"},
        {"SqlDecimalTests (5,0)", 18, 5, 0, {0x01, 0x39, 0x30, 0x00, 0x00}, "12345"},
        {"SqlDecimalTests (5,3)", 18, 5, 3, {0x01, 0x39, 0x30, 0x00, 0x00}, "12.345"},
        {"SqlDecimalTests (5,3) negative", 18, 5, 3, {0x00, 0x39, 0x30, 0x00, 0x00}, "-12.345"},
        {"SqlDecimalTests (9,1)", 18, 9, 1, {0x01, 0x4e, 0xe4, 0x01, 0x00}, "12398.2"},
        {"SqlDecimalTests (17,5)", 18, 17, 5, {0x01, 0xb9, 0xe3, 0x5d, 0xb6, 0x40, 0x70, 0x00, 0x00},
         "1234232398.24313"},
        {"SqlBigIntTests 2", 13, 19, 0, {0x82, 0x5A, 0x03, 0x1B, 0xD5, 0x3E, 0xCD, 0x71}, "8200279581513702018"},
        {"SqlBigIntTests 3", 13, 19, 0, {0x7F, 0xA5, 0xFC, 0xE4, 0x2A, 0xC1, 0x32, 0x8E}, "-8200279581513702017"},
        {"SqlSmallIntTests 1", 10, 5, 0, {0x16, 0x33}, "13078"},
        {"SqlSmallIntTests 2", 10, 5, 0, {0xf9, 0x0d}, "3577"},
        {"SqlSmallIntTests 3", 10, 5, 0, {0xa4, 0xd6}, "-10588"},
    });
}

TEST(SqlServerValues, FormattersAndGuessTests)
{
    char out[64];
    // A decimal of precision 38 keeps every digit of its 16-byte magnitude.
    Bytes big = {1};
    for (int i = 0; i < 16; ++i)
        big.push_back(0xFF);
    ASSERT_TRUE(FormatSqlServerDecimal(17, big.data(), 38, 0, out, sizeof out));
    EXPECT_STREQ(out, "340282366920938463463374607431768211455");
    EXPECT_FALSE(FormatSqlServerDecimal(18, Bytes(18, 1).data(), 38, 0, out, sizeof out));
    Bytes date = Le32(2958463);
    date.resize(8, 0);
    EXPECT_TRUE(FormatSqlServerDate(1, 8, date.data(), out, sizeof out));
    EXPECT_STREQ(out, "9999-12-31");
    EXPECT_FALSE(FormatSqlServerDate(1, 4, date.data(), out, sizeof out));
    EXPECT_TRUE(FormatSqlServerInteger(1, Bytes{0xFF}.data(), out, sizeof out));
    EXPECT_STREQ(out, "-1");
    EXPECT_FALSE(FormatSqlServerInteger(3, Bytes{1, 2, 3}.data(), out, sizeof out));
    EXPECT_STREQ(out, "0");
    EXPECT_TRUE(LooksBinary(Bytes{'a', 'b', 0x01}.data(), 3));
    EXPECT_FALSE(LooksBinary(Bytes{'a', 0x01, 'c'}.data(), 3));
    EXPECT_TRUE(LooksUtf16(Wide("ab").data(), 4));
    EXPECT_FALSE(LooksUtf16(Wide("ab").data(), 3));
    EXPECT_FALSE(LooksUtf16(Text("abcd").data(), 4));
}

namespace {

// A volume holding the database file from sector 0: a data page of a table
// with a text column at page 10, its text pages after it.
class SqlTextBench {
public:
    SqlTextBench() : bench(4096) {}
    void SetPage(uint32_t number, const Bytes& page)
    {
        std::memcpy(&bench.Volume().m_data[(size_t)number * kPageSize], page.data(), page.size());
    }
    void PlaceTable(const std::vector<std::vector<Value>>& rows, int objectId = 300)
    {
        Page p;
        p.objectId = (uint32_t)objectId;
        p.number = 10;
        p.fixedRowLength = FixedRowLength(columns);
        for (const std::vector<Value>& r : rows)
            p.rows.push_back(BuildRow(TableRow(columns, r)));
        SetPage(10, BuildPage(p));
        GetDbNormalObjects().AddPage(10 * 16, objectId, 0, 10, (WORD)rows.size(), 0, (int)columns.size());
        bench.MakeRecords();
        defs.clear();
        for (const Column& c : columns) {
            CDbColumnDef d;
            d.Set(c.name.c_str(), c.type, c.length, 0, 1, 0, 0);
            defs.push_back(d);
        }
    }
    std::unique_ptr<CSqlServerExtractor> Open(const char* path = nullptr, const char* dir = nullptr,
                                              int mode = DB_OUTPUT_CSV)
    {
        auto x = std::make_unique<CSqlServerExtractor>(&bench.Volume(), "DOCS", defs.data(), (int)defs.size(),
                                                       (int)defs.size(), 1, kPageSize, "\r\n");
        if (!x->OpenExtractorOutput(bench.Normal(0), path, dir, mode))
            return nullptr;
        return x;
    }
    testdb::DbBench bench;
    std::vector<Column> columns = {{"ID", 11, 4}, {"TITLE", 3, 30}, {"BODY", 35, 16}};
    std::vector<CDbColumnDef> defs;
};

Page TextPage(uint32_t number, const std::vector<Bytes>& records)
{
    Page p;
    p.type = 3;
    p.objectId = 300;
    p.number = number;
    p.indexId = 255;
    p.rows = records;
    return p;
}

std::string Chunks(CSqlServerExtractor& x, int column, int* chunks = nullptr)
{
    std::string all;
    if (!x.GoToColumn(column) || !x.OpenLargeObject(35))
        return "<none>";
    std::vector<BYTE> buffer(kPageSize);
    unsigned n = 0;
    int count = 0;
    while (x.ReadLargeObject(buffer.data(), &n) && n > 0 && count < 100) {
        all.append((const char*)buffer.data(), n);
        ++count;
    }
    x.CloseLargeObject();
    if (chunks)
        *chunks = count;
    return all;
}

} // namespace

TEST(SqlServerLargeObject, TextTreesOfEveryShape)
{
    SqlTextBench t;
    std::string big1(5000, 'a'), big2(3000, 'b');
    // Page 20: small roots. Page 21: a large root and an internal node.
    // Pages 22 to 24: data records.
    t.SetPage(20, BuildPage(TextPage(20, {SmallRoot(Text("short text")), SmallRoot(Text("cut"), 9000)})));
    t.SetPage(21, BuildPage(TextPage(21, {TreeNode(5, {{22, 0}, {23, 0}}), TreeNode(2, {{24, 0}, {22, 0}}),
                                          TreeNode(5, {{21, 3}}), TreeNode(2, {{21, 2}})})));
    t.SetPage(22, BuildPage(TextPage(22, {DataRecord(Text(big1))})));
    t.SetPage(23, BuildPage(TextPage(23, {DataRecord(Text(big2))})));
    t.SetPage(24, BuildPage(TextPage(24, {DataRecord(Text("tail"))})));
    t.PlaceTable({
        {V(Le32(1)), V(Text("small")), V(TextPointer(20, 0))},
        {V(Le32(2)), V(Text("large")), V(TextPointer(21, 0))},
        {V(Le32(3)), V(Text("node")), V(TextPointer(21, 1))},
        {V(Le32(4)), V(Text("cut")), V(TextPointer(20, 1))},
        {V(Le32(5)), V(Text("missing")), V(TextPointer(20, 7))},
        {V(Le32(6)), V(Text("deep")), V(TextPointer(21, 3))},
    });
    auto x = t.Open();
    ASSERT_TRUE(x);
    ASSERT_EQ(x->GetRecordCount(), 6u);
    int chunks = 0;
    EXPECT_EQ(Chunks(*x, 2), "short text");
    ASSERT_TRUE(x->SeekRecord(1));
    EXPECT_EQ(Chunks(*x, 2, &chunks), big1 + big2);
    EXPECT_EQ(chunks, 2);
    // The internal node's second entry leads to a page read before: the value ends there.
    ASSERT_TRUE(x->SeekRecord(2));
    EXPECT_EQ(Chunks(*x, 2, &chunks), "tail" + big1);
    ASSERT_TRUE(x->SeekRecord(3));
    // 9,000 stated bytes on an 8,192-byte page: up to the page end.
    std::string cut = Chunks(*x, 2);
    EXPECT_EQ(cut.size(), (size_t)(kPageSize - (96 + 30) - 20));
    EXPECT_EQ(cut.substr(0, 3), "cut");
    ASSERT_TRUE(x->SeekRecord(4));
    EXPECT_EQ(Chunks(*x, 2), "");
    // A large root under a large root: no data record at the bottom.
    ASSERT_TRUE(x->SeekRecord(5));
    EXPECT_EQ(Chunks(*x, 2), "");
    // The first 100 bytes of the first chunk as the column text.
    ASSERT_TRUE(x->SeekRecord(1));
    char out[512];
    ASSERT_TRUE(x->GetColumnText(2, out, sizeof out));
    EXPECT_EQ(std::string(out), big1.substr(0, 100));
}

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(SqlServerLargeObject, TextValuesInTheOutputModes)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    SqlTextBench t;
    t.SetPage(20, BuildPage(TextPage(20, {SmallRoot(Text("it's long"))})));
    t.PlaceTable({
        {V(Le32(1)), V(Text("a,b")), V(TextPointer(20, 0))},
        {V(Le32(2)), Null(), V(TextPointer(20, 0))},
    });
    struct Case {
        int mode;
        const char* file;
        std::vector<std::string> parts;
    } cases[] = {
        {DB_OUTPUT_CSV, "DOCS.csv", {"1,\"a,b\",\"it's long\"\r\n", "2,,\"it's long\"\r\n"}},
        {DB_OUTPUT_SQLLOADER, "DOCS.dat", {"1,\"a,b\",\"it's long\"\r\n", "2,,\"it's long\"\r\n"}},
        {DB_OUTPUT_ISQL, "DOCS-0.dat", {"VALUES (1,'a,b','it''s long');", "VALUES (2,NULL,'it''s long');"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto x = t.Open("E:\\out\\DOCS", "E:\\out\\", c.mode);
        ASSERT_TRUE(x);
        for (ULONGLONG r = 0; r < x->GetRecordCount(); ++r) {
            ASSERT_TRUE(x->SeekRecord(r));
            x->WriteRecord();
        }
        ASSERT_TRUE(x->CloseOutput());
        std::string text = ReadFile(dir.File(std::string("out/") + c.file));
        for (const std::string& part : c.parts)
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }
    // The recovery file: the text in a file of its own, its name as the item.
    auto x = t.Open("E:\\out\\DOCS", "E:\\out\\", DB_OUTPUT_RECOVERY);
    ASSERT_TRUE(x);
    x->WriteRecord();
    ASSERT_TRUE(x->CloseOutput());
    std::string object = t.bench.Normal(0)->GetName();
    EXPECT_EQ(ReadFile(dir.File("out/" + object + "-f2/0.dat")), "it's long");
}
