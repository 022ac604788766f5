// Definitions guessed from a found object's rows: the layout of the first
// row, types from the sampled records.
#include "database/DbObjectPages.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/SqlServerValues.h"
#include "database/sqlserver/test/SqlServerPageBuilder.h"
#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sqlpage;

namespace {

const std::vector<Column> kTable = {{"ID", 11, 4}, {"CODE", 1, 6}, {"NAME", 3, 40}, {"DATA", 38, 40}};

// records rows; from binaryFrom on the DATA column holds bytes below 9.
void PlaceObject(testdb::DbBench& bench, int records, int binaryFrom)
{
    const int perPage = 40;
    for (int first = 0, page = 0; first < records; first += perPage, ++page) {
        Page p;
        p.objectId = 808;
        p.number = (uint32_t)(10 + page);
        p.fixedRowLength = FixedRowLength(kTable);
        for (int r = first; r < std::min(records, first + perPage); ++r) {
            Bytes data = r >= binaryFrom ? Bytes{1, 2, 3, 4} : Text("text" + std::to_string(r));
            p.rows.push_back(BuildRow(
                TableRow(kTable, {V(Le32((uint32_t)r)), V(Text("C")), V(Text("name " + std::to_string(r))), V(data)})));
        }
        Bytes b = BuildPage(p);
        std::memcpy(&bench.Volume().m_data[(size_t)(10 + page) * kPageSize], b.data(), b.size());
        GetDbNormalObjects().AddPage((ULONGLONG)(10 + page) * 16, 808, 0, p.number, (WORD)p.rows.size(), 0, 4);
    }
    bench.MakeRecords();
}

CDbTableDef Guess(testdb::DbBench& bench)
{
    CDbTableDef def;
    CSqlServerExtractor x(&bench.Volume(), 1, kPageSize);
    EXPECT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    EXPECT_EQ(x.GuessTableDef(&def), 1);
    return def;
}

} // namespace

TEST(SqlServerGuess, LayoutAndTypesFromTheSampledRecords)
{
    struct Case {
        int records, binaryFrom, dataType, nameLength;
    } cases[] = {
        // 1,000 records: records 0 to 99 are sampled ("name 99" the longest
        // name), all typed, so the later bytes are not seen.
        {1000, 100, 3, 7},
        {1000, 99, 38, 7},
        // Under 300 records every record is sampled.
        {250, 200, 38, 8},
        {250, 250, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << "/" << c.binaryFrom);
        testdb::DbBench bench(60 * 16);
        PlaceObject(bench, c.records, c.binaryFrom);
        CDbTableDef def = Guess(bench);
        // Up to the row's column count: the last one past the first row's columns, empty.
        ASSERT_EQ(def.GetColumnCount(), 4);
        EXPECT_EQ(def.GetColumn(3)->length, 0);
        // The fixed part as one column (its bytes are no text: BINARY), then the variable columns.
        EXPECT_STREQ(def.GetColumn(0)->name, "FIELD001");
        EXPECT_EQ(def.GetColumn(0)->typeCode, 47);
        EXPECT_EQ(def.GetColumn(0)->length, 10);
        EXPECT_EQ(def.GetColumn(0)->layoutB, 4);
        EXPECT_EQ(def.GetColumn(1)->typeCode, 3);
        EXPECT_EQ(def.GetColumn(1)->layoutB, -1);
        EXPECT_EQ(def.GetColumn(1)->length, c.nameLength);
        EXPECT_EQ(def.GetColumn(2)->typeCode, c.dataType);
        EXPECT_EQ(def.GetColumn(2)->layoutA, 0);
    }
}

TEST(SqlServerGuess, TextPointersAndWideText)
{
    EXPECT_TRUE(LooksUtf16(Wide("name").data(), 8));
    testdb::DbBench bench(60 * 16);
    // A text pointer to a small root of wide text, and a wide column.
    Page text;
    text.type = 3;
    text.number = 40;
    text.rows = {SmallRoot(Wide("a wide text value"))};
    Bytes t = BuildPage(text);
    std::memcpy(&bench.Volume().m_data[40 * (size_t)kPageSize], t.data(), t.size());
    std::vector<Column> table = {{"ID", 11, 4}, {"W", 33, 40}, {"T", 37, 16}};
    Page p;
    p.objectId = 809;
    p.number = 10;
    p.fixedRowLength = FixedRowLength(table);
    p.rows = {BuildRow(TableRow(table, {V(Le32(1)), V(Wide("wide")), V(TextPointer(40, 0))}))};
    Bytes b = BuildPage(p);
    std::memcpy(&bench.Volume().m_data[10 * (size_t)kPageSize], b.data(), b.size());
    GetDbNormalObjects().AddPage(160, 809, 0, 10, 1, 0, 3);
    bench.MakeRecords();
    CDbTableDef def = Guess(bench);
    ASSERT_EQ(def.GetColumnCount(), 3);
    EXPECT_EQ(def.GetColumn(1)->typeCode, 33);
    EXPECT_EQ(def.GetColumn(2)->typeCode, 37);
}
