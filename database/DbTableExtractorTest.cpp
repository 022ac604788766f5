/*
 * Exercises the reading side of CDbTableExtractor against pages built in memory: opening an
 * object, walking and seeking its records, moving between columns, sampling column counts,
 * filtering rows and reading by byte position. The tests on found objects share one order: place
 * pages on a DbBench, call MakeRecords, construct a CTestExtractor on the bench's volume, then
 * open it on one of the bench's records. Rows carry their own number as text, so a value read back
 * proves which record is current. The extractor's loads counter shows how many pages a step cost,
 * which lets the tests bound the work as well as the result.
 */
#include "database/DbTableExtractor.h"

#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace testdb;

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so compile only in
// void functions; a failed read is reported and the test goes on.
std::string Text(CTestExtractor& x, int column)
{
    char out[256];
    EXPECT_TRUE(x.GetColumnText(column, out, sizeof out));
    return out;
}

// 2,500 records, 37 to a page (68 pages, 16 pages a block), a sector apart on disk.
struct NumberedObject {
    NumberedObject(int records = 2500, int perPage = 37)
    {
        def = MakeTable("ITEMS");
        PlaceNumberedObject(bench, def, 11, records, perPage, 8, 1);
        bench.MakeRecords();
        // Rounds up: (2500 + 36) / 37 = 68, that is 67 full pages of 2,479 records and a last page
        // with 21.
        pages = (records + perPage - 1) / perPage;
    }
    DbBench bench{8192};
    CDbTableDef def;
    int pages = 0;
};

TEST(DbTableExtractorTest, RecordsAreNumberedAcrossPagesAndBlocks)
{
    NumberedObject o;
    // Declared after o and so destroyed before it; the extractor holds a plain pointer to the
    // bench's volume.
    CTestExtractor x(&o.bench.Volume(), o.def);
    ASSERT_TRUE(x.OpenExtractorOutput(o.bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    EXPECT_EQ(x.GetRecordCount(), 2500u);
    // One count per block: 68 pages at 16 a block make four full blocks and a fifth with 4 pages.
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->blockRowCounts.size(), 5u);
    // The open already stands on record 0, hence the do-while: calling MoveNext first would skip
    // that record.
    ASSERT_EQ(x.GetCurrentRecord(), 0u);
    int walked = 0;
    do {
        ASSERT_EQ(Text(x, 0), std::to_string(walked)) << walked;
        ASSERT_EQ(Text(x, 1), "name" + std::to_string(walked)) << walked;
        ++walked;
    } while (x.MoveNext());
    EXPECT_EQ(walked, 2500);
    // A MoveNext that finds no further record leaves the last one current.
    EXPECT_EQ(x.GetCurrentRecord(), 2499u);
    // A walk reads each page once (and the first twice: at the open).
    EXPECT_LE(x.loads, o.pages + 1);
}

TEST(DbTableExtractorTest, SeeksCostAtMostOneBlockOfPages)
{
    NumberedObject o;
    CTestExtractor x(&o.bench.Volume(), o.def);
    ASSERT_TRUE(x.OpenExtractorOutput(o.bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    const int pagesPerBlock = (int)(g_dbGeometry.sectorsPerBlock / g_dbGeometry.sectorsPerPage);
    // The fixed seed gives the same 300 seeks on each run, so a failure can be repeated.
    std::mt19937 random(65);
    int most = 0;
    for (int i = 0; i < 300; ++i) {
        ULONGLONG r = random() % 2500;
        int before = x.loads;
        ASSERT_EQ(x.SeekRecord(r), 1) << r;
        // Keeps the dearest single seek. The rows per block lead straight to the right block, so
        // only pages inside it should need loading, however far the jump.
        most = std::max(most, x.loads - before);
        ASSERT_EQ(x.GetCurrentRecord(), r);
        ASSERT_EQ(Text(x, 0), std::to_string(r)) << r;
        ASSERT_EQ(Text(x, 1), "name" + std::to_string(r)) << r;
    }
    EXPECT_LE(most, pagesPerBlock);
    // The current record reads nothing; the next one within the page neither.
    ASSERT_EQ(x.SeekRecord(40), 1);
    // Taken after the seek to 40, whose own load doesn't count. The second page holds records 37
    // to 73, so 40 and 41 share it.
    int before = x.loads;
    EXPECT_EQ(x.SeekRecord(40), 1);
    EXPECT_EQ(x.SeekRecord(41), 1);
    EXPECT_EQ(x.loads, before);
    EXPECT_EQ(Text(x, 0), "41");
    // 2500 is one past the last record. The refused seek must not disturb the position, so 41
    // stays current.
    EXPECT_EQ(x.SeekRecord(2500), 0);
    EXPECT_EQ(x.GetCurrentRecord(), 41u);
}

TEST(DbTableExtractorTest, TheColumnCursorMovesOnOrRestarts)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T", 4, 8);
    bench.PlacePage(def, 1, NumberedRows(def, 0, 3), 16);
    bench.MakeRecords();
    CTestExtractor x(&bench.Volume(), def);
    ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    ASSERT_TRUE(x.SeekRecord(2));
    // The order matters, as each step starts from the cursor the one before left: 2 to 3 moves on,
    // 3 to 1 goes back, 1 to 4 skips columns and 4 to 0 returns to the start.
    struct Step {
        int column;
        const char* text;
        int cursor;
    } steps[] = {{2, "name2_2", 2}, {3, "name2_3", 3}, {1, "name2", 1}, {4, "name2_4", 4}, {0, "2", 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(Text(x, s.column), s.text) << s.column;
        EXPECT_EQ(x.m_columnIndex, s.cursor) << s.column;
    }
    char out[8];
    // The table has columns 0 to 4. A refused column still leaves an empty string in the buffer.
    EXPECT_EQ(x.GetColumnText(5, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST(DbTableExtractorTest, ColumnFitSamplesAsItShould)
{
    // The table has five columns and rows carry three unless listed. In the case with record 995,
    // the answer 4 comes from that record although the last one, 999, has 3.
    struct Case {
        const char* what;
        int records;
        std::vector<std::pair<int, int>> present; // record, columns present (others: 3)
        int fit;
        bool middleRead;
    } cases[] = {
        // Under 30 records: all are sampled; the answer is the last record's count.
        {"25, last record 2", 25, {{3, 5}, {24, 2}}, 2, false},
        {"25, all 3", 25, {}, 3, false},
        // 1,000 records: a full fit in the first ten stops there.
        {"1000, full at once", 1000, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}},
         5, false},
        {"1000, full in the middle", 1000, {{505, 5}}, 5, true},
        {"1000, full at the end", 1000, {{995, 4}}, 4, true},
        {"1000, full only where no sample looks", 1000, {{100, 5}}, 3, true},
    };
    for (const Case& c : cases) {
        DbBench bench;
        CDbTableDef def = MakeTable("T", 4, 8);
        std::vector<Row> rows = NumberedRows(def, 0, c.records);
        for (Row& r : rows)
            r.present = 3;
        // Must follow the loop that sets 3 everywhere, which would otherwise wipe out these
        // exceptions.
        for (auto [record, columns] : c.present)
            rows[(size_t)record].present = columns;
        // 25 records fill half a page; 1,000 take 20 pages, placed at 16, 32, up to 320. Record
        // 505 lies on page index 10 and 995 on 19, far from the first ten records.
        const int perPage = 50;
        for (int first = 0; first < c.records; first += perPage)
            bench.PlacePage(def, 1,
                            std::vector<Row>(rows.begin() + first, rows.begin() + std::min(first + perPage, c.records)),
                            16 + (ULONGLONG)first / perPage * 16);
        bench.MakeRecords();
        CTestExtractor x(&bench.Volume(), def);
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV)) << c.what;
        int before = x.loads;
        EXPECT_EQ(x.MeasureColumnFit(), c.fit) << c.what;
        // The middle of a large object lies pages away: reading it shows as page loads.
        EXPECT_EQ(x.loads - before > 2, c.middleRead) << c.what;
        EXPECT_TRUE(x.CheckFirstRecords()) << c.what;
    }
}

TEST(DbTableExtractorTest, TheRowFilterChoosesLiveOrDeletedRows)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T");
    std::vector<Row> rows = NumberedRows(def, 0, 8);
    for (int i : {1, 2, 5})
        rows[(size_t)i].flag = 1;
    std::vector<Row> second = NumberedRows(def, 8, 3);
    second[0].flag = 1;
    bench.PlacePage(def, 1, rows, 16);
    bench.PlacePage(def, 1, second, 48);
    // The deleted collection counts the same pages' deleted rows.
    GetDbDeletedObjects().AddPage(16, 1, 0, 0, 3, 0, 2);
    // The counts 3 and 1 must match the rows flagged above, ids 1, 2 and 5 on the first page and 8
    // on the second, at the same positions 16 and 48.
    GetDbDeletedObjects().AddPage(48, 1, 0, 0, 1, 0, 2);
    bench.MakeRecords();
    struct Case {
        CFileRecord* record;
        int filter;
        std::vector<int> ids;
    } cases[] = {
        {bench.Normal(0), DB_ROWS_LIVE, {0, 3, 4, 6, 7, 9, 10}},
        {bench.Deleted(0), DB_ROWS_DELETED, {1, 2, 5, 8}},
    };
    for (const Case& c : cases) {
        CTestExtractor x(&bench.Volume(), def);
        // Set before the open, which already settles on record 0, and the filter decides which row
        // that is.
        x.SetRowFilter(c.filter);
        EXPECT_EQ(x.IsDeletedRowsWanted(), c.filter == DB_ROWS_DELETED);
        ASSERT_TRUE(x.OpenExtractorOutput(c.record, nullptr, nullptr, DB_OUTPUT_CSV));
        std::vector<int> ids;
        do
            ids.push_back(std::stoi(Text(x, 0)));
        while (x.MoveNext());
        EXPECT_EQ(ids, c.ids) << c.filter;
        // Seeking backwards gives the same records.
        for (int r = (int)c.ids.size() - 1; r >= 0; --r) {
            // Record numbers count admitted rows only: deleted record 3 is the row with id 8, live
            // record 1 the row with id 3.
            ASSERT_EQ(x.SeekRecord((ULONGLONG)r), 1);
            EXPECT_EQ(std::stoi(Text(x, 0)), c.ids[(size_t)r]);
        }
    }
}

TEST(DbTableExtractorTest, OpeningIsRefusedWithoutWhatItNeeds)
{
    DbBench bench;
    CDbTableDef def = MakeTable("T");
    bench.PlacePage(def, 1, NumberedRows(def, 0, 3), 16);
    bench.MakeRecords();
    CDbTableDef empty;
    CTestExtractor none(&bench.Volume(), empty);
    EXPECT_FALSE(none.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    CTestExtractor x(&bench.Volume(), def);
    // A copy, because the bench's own record is opened again further down.
    CFileRecord found = *bench.Normal(0);
    found.m_location = 5;
    EXPECT_FALSE(x.OpenExtractorOutput(&found, nullptr, nullptr, DB_OUTPUT_CSV));
    EXPECT_FALSE(x.OpenExtractorOutput(nullptr, nullptr, nullptr, DB_OUTPUT_CSV));
    // After refused opens there is no record to stand on, so seeking and moving both return 0.
    EXPECT_EQ(x.SeekRecord(0), 0);
    EXPECT_EQ(x.MoveNext(), 0);
    // A page smaller than a sector cannot be stepped through.
    SetDbPageSize(8192, 16384);
    EXPECT_FALSE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    // With the sector size back at 512 the same extractor opens, so the earlier refusals left it
    // usable.
    SetDbPageSize(8192, 512);
    EXPECT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    // An output path of 1,024 characters is refused.
    std::string longPath = "E:\\" + std::string(1021, 'p');
    // 3 + 1021 = 1024 characters, which leaves no room for the terminator in DB_OUTPUT_PATH_SIZE.
    EXPECT_FALSE(x.OpenExtractorOutput(bench.Normal(0), longPath.c_str(), nullptr, DB_OUTPUT_CSV));
    // Destroyed through the base.
    CDbTableExtractor* base = new CTestExtractor(&bench.Volume(), def);
    // EXPECT rather than ASSERT, so the delete below is reached even when the open fails.
    EXPECT_TRUE(base->OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV));
    delete base;
}

TEST(DbTableExtractorTest, TheWholeVolumeReadsByPosition)
{
    DbBench bench(64);
    CDbTableDef def = MakeTable("T");
    CTestExtractor x(&bench.Volume(), def);
    ASSERT_TRUE(x.OpenWholeVolume());
    BYTE buffer[700];
    // Bytes 1000 to 1699 start and end inside a sector, so the read can't rely on sector
    // alignment.
    EXPECT_EQ(x.ReadObjectBytes(buffer, 1000, sizeof buffer), (int)sizeof buffer);
    EXPECT_EQ(std::memcmp(buffer, &bench.Volume().m_data[1000], sizeof buffer), 0);
    EXPECT_EQ(x.GetStatus(), DB_STATUS_NONE);
    // The volume ends at 64 * 512 = 32768. Ten bytes before that, a request for 100 returns the 10
    // that remain; at the end itself it returns 0 and sets the status.
    EXPECT_EQ(x.ReadObjectBytes(buffer, 64 * 512 - 10, 100), 10);
    EXPECT_EQ(x.ReadObjectBytes(buffer, 64 * 512, 100), 0);
    EXPECT_EQ(x.GetStatus(), DB_STATUS_PAGE_UNREAD);
    EXPECT_FALSE(x.SetPagePos(64 * 512));
    EXPECT_TRUE(x.SetPagePos(8192));
    EXPECT_EQ(x.GetPagePos(), 8192u);
    // Byte order helpers.
    EXPECT_EQ(OrderWord(2, 0x1234), 0x3412);
    EXPECT_EQ(OrderDword(1, 0x12345678u), 0x12345678u);
    EXPECT_EQ(OrderQword(2, 0x0102030405060708ull), 0x0807060504030201ull);
    const BYTE text[] = {'a', 'b', ' ', ' ', 5, 'c', 0, 'd'};
    // Only "ab" counts, not the blanks or what follows the control byte 5. TextLengthToNul passes
    // over that byte and stops at the zero at index 6.
    EXPECT_EQ(TrimmedTextLength(text, 8), 2);
    EXPECT_EQ(TextLengthToNul(text, 8), 6);
    EXPECT_EQ(HasNoControlBytes(text, 4), 1);
    EXPECT_EQ(HasNoControlBytes(text, 5), 0);
}

} // namespace
