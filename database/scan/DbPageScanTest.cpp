/*
 * Runs the page scan on in-memory volumes holding built Oracle blocks and checks results,
 * counters, recorded objects and host calls. Blocks are built from row lists, copied to chosen
 * sectors by Place, and scanned through RunDbPageScan with a RecordingHost that stores what it is
 * told. The expected numbers rest on 512-byte sectors and blocks of 16 sectors. Found objects are
 * read from the global collections, so the exact counts need these to be empty when a test begins.
 */
#include "database/scan/DbPageScan.h"

#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace orablk;

namespace {

// Keeps the last text per control but every progress value and message. The scan pumps before it
// asks for a cancel, so cancelAfter = 100 stops it right after the 100th candidate; the default of
// -1 never cancels.
class RecordingHost : public IDbPageScanHost {
public:
    void SetText(int control, const char* text) override { texts[control] = text; }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void Pump() override { ++pumps; }
    bool IsCancelRequested() override { return cancelAfter >= 0 && pumps >= cancelAfter; }
    void ShowMessage(int message) override { messages.push_back(message); }

    std::map<int, std::string> texts;
    std::vector<int> progress;
    std::vector<int> messages;
    long pumps = 0;
    long cancelAfter = -1;
};

Row R(uint8_t flag, std::vector<Value> values)
{
    Row r;
    r.flag = flag;
    r.values = std::move(values);
    return r;
}

void Place(testdb::DbBench& bench, const Bytes& block, ULONGLONG sector)
{
    // Copies without a bounds check, so the whole block has to fit between the sector and the end
    // of the volume.
    std::memcpy(&bench.Volume().m_data[(size_t)sector * 512], block.data(), block.size());
}

Block TableBlock(uint32_t objectId, uint32_t address, int order, std::vector<Row> rows)
{
    Block b;
    b.objectId = objectId;
    b.address = address;
    b.order = order;
    b.rows = std::move(rows);
    return b;
}

} // namespace

// GoogleTest builds a new fixture for each test, so each gets its own bench. The engine must be
// set before the scan because it selects the run method.
class DbPageScanTest : public ::testing::Test {
protected:
    void SetUp() override { bench.Doc().m_dbEngine = DB_ENGINE_ORACLE; }
    testdb::DbBench bench{4096};
};

TEST(DbPageScan, FindsBlocksOfTwoTablesAtOddOffsets)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // A volume of its own for each order (the volume caches what it read).
        testdb::DbBench bench(4096);
        bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
        // The fixed seed gives the same noise in each run, so a chance hit cannot come and go. The
        // zeroed stretch below adds empty sectors as a second kind of non-page.
        std::mt19937 rng(7);
        for (BYTE& b : bench.Volume().m_data)
            b = (BYTE)rng();
        std::memset(&bench.Volume().m_data[2000 * 512], 0, 300 * 512);
        // Table 501: two blocks back to back at 101 and 117, a third at 903.
        Place(bench, Build(TableBlock(501, 0x00400001, order, {R(0x2C, {V("a"), V("1")}), R(0x2C, {V("b"), V("2")}),
                                                                  R(0x3C, {V("c"), V("3")})})),
              101);
        Row first;
        first.flag = 0x28;
        // This is the address of the third block, where the row continues with the value "6".
        first.address = 0x00400003;
        first.values = {V("d")};
        Place(bench, Build(TableBlock(501, 0x00400002, order, {first, R(0x2C, {V("e"), V("5")})})), 117);
        Row last;
        last.flag = 0x04;
        last.values = {V("6")};
        Place(bench, Build(TableBlock(501, 0x00400003, order, {last, R(0x2C, {V("f"), V("7")})})), 903);
        // Table 777: one block of live and deleted rows at 1501.
        Place(bench, Build(TableBlock(777, 0x00800001, order, {R(0x2C, {V("x")}), R(0x3C, {V("y")}), R(0x3C, {V("z")})})),
              1501);
        // A block with a wrong tail word is not a page.
        Block bad = TableBlock(777, 0x00800002, order, {R(0x2C, {V("w")})});
        bad.badTail = true;
        Place(bench, Build(bad), 2501);

        RecordingHost host;
        DbPageScanStats stats;
        EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, 4095, host, &stats), 1);
        EXPECT_EQ(stats.hits, 4u);
        EXPECT_EQ(bench.Doc().m_dbByteOrder, (DWORD)order);
        // Every sector outside the found pages is a candidate, none inside them.
        EXPECT_EQ(stats.candidates, 4096u - 4 * 15);
        EXPECT_EQ(host.pumps, (long)stats.candidates);
        ASSERT_EQ(GetDbNormalObjects().GetCount(), 2);
        CDbObjectPages* t1 = GetDbNormalObjects().Find(501, 2);
        CDbObjectPages* t2 = GetDbNormalObjects().Find(777, 2);
        ASSERT_TRUE(t1 && t2);
        // The row split over the second and third block counts once, in the second, which gives 2,
        // 2 and 1. The sector count below is three blocks of 16.
        EXPECT_EQ(t1->rowCount, 2u + 2 + 1);
        EXPECT_EQ(t1->sectorCount, 48u);
        EXPECT_EQ(t1->maxColumns, 2);
        EXPECT_EQ(t2->rowCount, 1u);
        ASSERT_EQ(GetDbDeletedObjects().GetCount(), 2);
        // The blocks at 101 and 1501 hold live and deleted rows, so both tables appear in both
        // collections.
        EXPECT_EQ(GetDbDeletedObjects().Find(501, 2)->rowCount, 1u);
        EXPECT_EQ(GetDbDeletedObjects().Find(777, 2)->rowCount, 2u);
        EXPECT_EQ(host.texts[DB_SCAN_TEXT_HITS], "4");
        EXPECT_EQ(host.texts[DB_SCAN_TEXT_OBJECTS], "2");
        EXPECT_EQ(host.progress.back(), 100);

        // A second scan appends to the same objects.
        RecordingHost again;
        // The range covers just the block at 1501, whose one live row is added again: 1 + 1 = 2.
        // No stats are passed, so the scan uses its own.
        EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 1400, 1600, again), 1);
        EXPECT_EQ(GetDbNormalObjects().GetCount(), 2);
        EXPECT_EQ(GetDbNormalObjects().Find(777, 2)->rowCount, 2u);
    }
}

TEST_F(DbPageScanTest, CancelEndsAfterTheCurrentPositionWithThePagesSoFar)
{
    Place(bench, Build(TableBlock(9, 1, 1, {R(0x2C, {V("a")})})), 10);
    Place(bench, Build(TableBlock(9, 2, 1, {R(0x2C, {V("b")})})), 3000);
    RecordingHost host;
    host.cancelAfter = 100;
    EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, 4095, host), 2);
    // Candidates 1 to 11 are sectors 0 to 10, and the hit at 10 jumps to 26. The 100th candidate
    // is sector 114, so the block at 3000 is never reached.
    EXPECT_EQ(host.pumps, 100);
    ASSERT_EQ(GetDbNormalObjects().GetCount(), 1);
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->rowCount, 1u);
    // The byte order is stored although the scan was cancelled, because the first read had
    // succeeded.
    EXPECT_EQ(bench.Doc().m_dbByteOrder, 1u);
}

TEST_F(DbPageScanTest, ShortRangesAndOneCluster)
{
    // A format-1 block with zero check words whose rows lie in its first
    // sectors: the range holds 4 of its 16 sectors, the rest reads as zeros.
    Block b = TableBlock(42, 7, 1, {});
    b.format = 1;
    b.check = 0;
    b.check2 = 0;
    Row r = R(0x2C, {V("q")});
    r.offset = 200;
    b.rows = {r};
    Bytes block = Build(b);
    Place(bench, block, 600);
    // Overwrites the 12 sectors of the block that lie behind the range. The block is accepted only
    // if the scan supplies zeros there instead of reading on.
    std::memset(&bench.Volume().m_data[604 * 512], 0x5A, 12 * 512); // not zeros on the volume
    RecordingHost host;
    EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 600, 603, host), 1);
    ASSERT_EQ(GetDbNormalObjects().GetCount(), 1);
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->objectId, 42);
    // One cluster: scanned, the bar never moved.
    RecordingHost one;
    DbPageScanStats stats;
    EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 700, 700, one, &stats), 1);
    EXPECT_EQ(stats.candidates, 1u);
    EXPECT_TRUE(one.progress.empty());
}

TEST(DbPageScan, RefusesASectorLargerThanThePage)
{
    testdb::DbBench bench(64, 16384);
    bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
    RecordingHost host;
    // Drops the calls logged so far, so the empty check below speaks for the scan alone.
    bench.Volume().m_calls.clear();
    EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, 10, host), 2);
    EXPECT_EQ(host.messages, std::vector<int>{DB_SCAN_MESSAGE_GEOMETRY});
    EXPECT_TRUE(bench.Volume().m_calls.empty());
    // An engine without a scan ends with Cancel before reading.
    bench.Doc().m_dbEngine = DB_ENGINE_ACCESS;
    EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, 10, host), 2);
    EXPECT_TRUE(bench.Volume().m_calls.empty());
}
