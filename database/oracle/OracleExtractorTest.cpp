/*
 * Checks the Oracle block reader and value decoders against blocks assembled in memory, so no
 * volume is needed and each extractor gets a null one. A test fills in a Block with its Row and
 * Value parts, and Build turns that into page bytes. Counting tests send the bytes through
 * ParseBlockHeader and then CountPageRows on one extractor. Cursor tests call AttachPage,
 * CollectPageRows and NextRecordRow in that order before they read columns. Number and date tests
 * call the formatters directly on byte arrays. Order 1 means least significant byte first and
 * order 2 most significant byte first.
 */
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/OracleValues.h"
#include "database/oracle/test/OracleBlockBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orablk;

namespace {

// Order 2 shifts the first byte up by 24 bits and any other order leaves it lowest: bytes 01 02 03
// 04 give 0x01020304 or 0x04030201. The caller must keep at + 3 inside the block.
uint32_t Read32(const Bytes& b, size_t at, int order)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (uint32_t)b[at + (size_t)i] << (order == 2 ? 24 - 8 * i : 8 * i);
    return v;
}

// The same order rule for two bytes: 01 00 reads as 256 in order 2 and as 1 otherwise.
uint32_t Read16(const Bytes& b, size_t at, int order)
{
    return order == 2 ? (uint32_t)(b[at] << 8 | b[at + 1]) : (uint32_t)(b[at] | b[at + 1] << 8);
}

// Defaults of zero make a refused header look the same as a failed count: ok is 0 in both cases.
struct Probe {
    int ok = 0, live = 0, livePieces = 0, deleted = 0, deletedPieces = 0, columns = 0;
};

// With filterOrder 0 the parser finds the byte order from the block itself. A type-27 block yields
// no order, so a test of one passes the order in.
Probe RunProbe(const Bytes& block, int filterOrder = 0)
{
    COracleExtractor x(nullptr, filterOrder, (int)block.size());
    Probe p;
    int id = 0, address = 0, order = 0, entries = 0;
    BYTE format = 0;
    if (!x.ParseBlockHeader(block.data(), &id, &format, &address, &order, &entries))
        return p;
    p.ok = x.CountPageRows(block.data(), &p.live, &p.livePieces, &p.deleted, &p.deletedPieces, &p.columns);
    return p;
}

// Sets only the flag and values and leaves the other Row fields at their defaults. The flag is
// free, so deleted rows such as 0x3C are made here too.
Row Whole(uint8_t flag, std::vector<Value> values)
{
    Row r;
    r.flag = flag;
    r.values = std::move(values);
    return r;
}

} // namespace

// Pins the builder's output byte by byte, since the other block tests can prove something about
// the extractor only if the blocks they start from are right.
TEST(OracleBlockBuilder, BytesFollowTheLayoutInBothOrders)
{
    for (int order : {1, 2}) {
        for (int format : {1, 2}) {
            Block b;
            b.order = order;
            b.format = (uint8_t)format;
            b.objectId = 0x01020304;
            b.address = 0x00C00123;
            b.rows = {Whole(0x2C, {V("AB"), Null()})};
            Bytes p = Build(b);
            SCOPED_TRACE(order * 10 + format);
            EXPECT_EQ(p[0], 6);
            EXPECT_EQ(p[1], format);
            EXPECT_EQ(p[2], 0);
            EXPECT_EQ(p[3], 0);
            EXPECT_EQ(Read32(p, 4, order), 0x00C00123u);
            EXPECT_EQ(Read32(p, 8, order), 0x1234ABCDu);
            EXPECT_EQ(p[20], 1);
            EXPECT_EQ(Read32(p, 24, order), 0x01020304u);
            // The entry count of 1 is a 16-bit value at 36, so its nonzero byte is at 36 in order
            // 1 and at 37 in order 2.
            EXPECT_EQ(p[order == 1 ? 36 : 37], 1);
            EXPECT_EQ(p[order == 1 ? 37 : 36], 0);
            // The tail word fills the last four bytes, 8192 - 4 = 8188. Its upper half repeats the
            // low half of the word at 8: 0x1234ABCD gives 0xABCD.
            uint32_t tail = Read32(p, 8188, order);
            EXPECT_EQ(tail >> 16, 0xABCDu);
            // The lower half of the tail depends on the format. Format 1 repeats the low half of
            // the word at 12; format 2 packs the block type 6 above the byte at 14.
            if (format == 1) {
                EXPECT_EQ(tail & 0xFFFF, Read32(p, 12, order) & 0xFFFF);
            } else {
                EXPECT_EQ((tail >> 8) & 0xFF, 6u);
                EXPECT_EQ(tail & 0xFF, p[14]);
            }
            // Data header at 68: one table, one row; table directory at 82,
            // row directory at 86, the row offset relative to 68.
            EXPECT_EQ(p[69], 1);
            EXPECT_EQ(Read16(p, 70, order), 1u);
            EXPECT_EQ(Read16(p, 82, order), 0u);
            EXPECT_EQ(Read16(p, 84, order), 1u);
            uint32_t off = Read16(p, 86, order);
            const uint8_t* row = &p[68 + off];
            // Flag, a zero byte, the column count 2, then the values: length 2 with its data, and
            // a lone 0xFF for the NULL, which has no data after it.
            const uint8_t expect[] = {0x2C, 0x00, 0x02, 0x02, 'A', 'B', 0xFF};
            EXPECT_EQ(0, std::memcmp(row, expect, sizeof expect));
        }
    }
    // No table directory: the header 8 bytes on, the count at +16, the directory at +18.
    Block b;
    b.tables = 0;
    b.order = 2;
    b.rows = {Whole(0x2C, {V("x")}), Whole(0x2C, {V("y")})};
    Bytes p = Build(b);
    EXPECT_EQ(p[69], 0);
    // The header moves from 68 to 76, so the count is at 92 and the directory at 94. Row offsets
    // are then relative to 76 as well.
    EXPECT_EQ(Read16(p, 76 + 16, 2), 2u);
    EXPECT_EQ(p[76 + Read16(p, 76 + 18, 2)], 0x2C);
    // A row address is most significant byte first whatever the order; 0xFE lengths follow it.
    Block c;
    c.order = 1;
    Row first;
    first.flag = 0x28;
    first.address = 0x00400099;
    first.values = {Value{Bytes(300, 'z'), 0}};
    c.rows = {first};
    p = Build(c);
    const uint8_t* r = &p[68 + Read16(p, 86, 1)];
    // Six bytes, 3 to 8, stand between the column count and the first value. The length 300 is
    // 0x012C, stored as 2C 01 after the 0xFE because the block is in order 1; the row address
    // keeps its own order.
    const uint8_t head[] = {0x28, 0, 1, 0x00, 0x40, 0x00, 0x99, 0, 0, 0xFE, 0x2C, 0x01};
    EXPECT_EQ(0, std::memcmp(r, head, sizeof head));
    // Index-organized: 2 entries, data header at 92, key count at +3, rows at +8, directory at +36.
    Block d;
    d.subType = 2;
    d.entries = 2;
    d.keyColumns = 1;
    Row ir;
    ir.flag = 0x04;
    ir.values = {V("k"), V("v")};
    ir.embedded = 1;
    d.rows = {ir};
    p = Build(d);
    // The second entry moves the data header on by 24 bytes, from 68 to 92, and row offsets count
    // from there.
    EXPECT_EQ(p[92 + 3], 1);
    EXPECT_EQ(Read16(p, 92 + 8, 1), 1u);
    const uint8_t* iv = &p[92 + Read16(p, 92 + 36, 1)];
    // The key value comes before the embedded row header 2C 00 01, and that header counts only the
    // non-key column.
    const uint8_t iexp[] = {0x04, 0, 1, 'k', 0x2C, 0x00, 1, 1, 'v'};
    EXPECT_EQ(0, std::memcmp(iv, iexp, sizeof iexp));
    // Type 27: object id + 1 at 20.
    Block e;
    e.type = 27;
    e.objectId = 77;
    p = Build(e);
    EXPECT_EQ(Read32(p, 20, 1), 78u);
}

// Each case changes one property of a block that would otherwise be accepted, so a refusal points
// to that property.
TEST(OracleBlock, HeaderProbe)
{
    // The last three fields are the expected result. Refused cases carry zeros there for order and
    // id, which the loop does not compare.
    struct Case {
        const char* what;
        int order, format, subType, entries, type;
        bool badTail;
        int expectOk, expectOrder, expectId;
    };
    const Case cases[] = {
        {"little-endian, format 2", 1, 2, 1, 1, 6, false, 1, 1, 1000},
        {"big-endian, format 2", 2, 2, 1, 1, 6, false, 1, 2, 1000},
        {"little-endian, format 1", 1, 1, 1, 1, 6, false, 1, 1, 1000},
        {"big-endian, format 0xA2", 2, 0xA2, 1, 1, 6, false, 1, 2, 1000},
        {"wrong tail word", 1, 2, 1, 1, 6, true, 0, 0, 0},
        {"format 3", 1, 3, 1, 1, 6, false, 0, 0, 0},
        {"sub-type 3", 1, 2, 3, 1, 6, false, 0, 0, 0},
        {"type 5", 1, 2, 1, 1, 5, false, 0, 0, 0},
        {"type 27", 1, 2, 1, 1, 27, false, 1, 0, 1000},
        {"no entries", 1, 2, 1, 0, 6, false, 0, 0, 0},
        {"15 entries", 1, 2, 1, 15, 6, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block b;
        b.order = c.order;
        b.format = (uint8_t)c.format;
        b.subType = (uint8_t)c.subType;
        b.entries = c.entries;
        b.type = (uint8_t)c.type;
        b.badTail = c.badTail;
        Bytes p = Build(b);
        // Zeroing both bytes makes the count 0 in either byte order, independent of what Build
        // stored for it.
        if (c.entries == 0)
            p[36] = p[37] = 0;
        COracleExtractor x(nullptr, 0, 8192);
        int id = 0, address = 0, order = 0, entries = 0;
        BYTE format = 0;
        EXPECT_EQ(x.ParseBlockHeader(p.data(), &id, &format, &address, &order, &entries), c.expectOk);
        // Type 27 stores the object id plus one, yet 1000 is expected here, so the parser has to
        // subtract it again. Its reported order is 0, meaning undetermined.
        if (c.expectOk) {
            EXPECT_EQ(order, c.expectOrder);
            EXPECT_EQ(id, c.expectId);
            EXPECT_EQ(format, c.format);
            EXPECT_EQ((uint32_t)address, b.address);
        }
    }
    // Byte 14 of 0xFF with byte 15 of 0 is refused even when the tail agrees.
    Block b;
    b.checkByte = 0xFF;
    Bytes p = Build(b);
    p[15] = 0;
    COracleExtractor x(nullptr, 0, 8192);
    EXPECT_EQ(x.ParseBlockHeader(p.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // A known order reads the count in that order: a big-endian block under order 1 has 0x0100 → low byte 0.
    Block big;
    big.order = 2;
    p = Build(big);
    COracleExtractor little(nullptr, 1, 8192);
    EXPECT_EQ(little.ParseBlockHeader(p.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// Runs the probe over directory shapes that differ in how the walk goes on, stops or fails, in
// both byte orders.
TEST(OracleBlock, DirectoryWalkAndProbeCounts)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // Sub-type 2: 3 entries refused, 2 read as index-organized.
        Block iot;
        iot.order = order;
        iot.subType = 2;
        iot.entries = 3;
        iot.keyColumns = 1;
        Row ir;
        ir.flag = 0x04;
        ir.values = {V("k"), V("v")};
        ir.embedded = 1;
        iot.rows = {ir, ir};
        EXPECT_EQ(RunProbe(Build(iot)).ok, 0);
        iot.entries = 2;
        Probe p = RunProbe(Build(iot));
        EXPECT_EQ(p.ok, 1);
        // Flag 0x04 counts as a row in an index-organized block, while the chained block at the
        // end of this test counts the same flag as a piece.
        EXPECT_EQ(p.live, 2);

        // Table count 0: the header 8 bytes on.
        Block t0;
        t0.order = order;
        t0.tables = 0;
        t0.rows = {Whole(0x2C, {V("a"), V("b"), V("c")}), Whole(0x3C, {V("d")})};
        p = RunProbe(Build(t0));
        EXPECT_EQ(p.ok, 1);
        EXPECT_EQ(p.live, 1);
        EXPECT_EQ(p.deleted, 1);
        // The column figure is the widest row's count, 3 from the first row against 1 from the
        // second.
        EXPECT_EQ(p.columns, 3);

        // An offset at row area - 3 ends the walk.
        Block stop;
        stop.order = order;
        Row far = Whole(0x2C, {V("q")});
        // The row area runs from 68 to the block end, 8124 bytes, so this offset is 8121 and
        // leaves just three bytes.
        far.offset = 8192 - 68 - 3;
        far.raw = {0x2C, 0, 0};
        stop.rows = {Whole(0x2C, {V("a")}), far, Whole(0x2C, {V("b")}), Whole(0x2C, {V("c")})};
        p = RunProbe(Build(stop));
        // The walk stops at the second slot, so the good rows in slots 2 and 3 are not counted
        // either.
        EXPECT_EQ(p.live, 1);

        // An invalid flag in a slot rejects the whole block in the probe.
        Block bad;
        bad.order = order;
        Row junk;
        junk.raw = {0x77, 0, 1, 1, 'x'};
        bad.rows = {Whole(0x2C, {V("a")}), junk};
        EXPECT_EQ(RunProbe(Build(bad)).ok, 0);

        // A type-27 block: one live piece, no rows.
        Block seg;
        seg.order = order;
        seg.type = 27;
        p = RunProbe(Build(seg), order);
        EXPECT_EQ(p.ok, 1);
        EXPECT_EQ(p.livePieces, 1);
        EXPECT_EQ(p.live, 0);

        // Empty slots and the chained pieces: first piece counts as a row, middle and last as pieces.
        Block chain;
        chain.order = order;
        Row first;
        first.flag = 0x28;
        first.address = 0x00400011;
        first.values = {V("a"), V("b")};
        Row last;
        last.flag = 0x04;
        last.values = {V("c")};
        chain.rows = {first, last};
        // 0xFFFF marks an empty slot. It adds to no count and, unlike a bad flag, does not make
        // the probe fail.
        chain.extraSlots = {0xFFFF};
        p = RunProbe(Build(chain));
        EXPECT_EQ(p.ok, 1);
        EXPECT_EQ(p.live, 1);
        EXPECT_EQ(p.livePieces, 1);
    }
}

TEST(OracleBlock, DeletedRowWhoseSpaceIsReused)
{
    // The deleted row at x, the live one at x + 2 (excluded) or x + 3 (taken).
    for (int gap : {2, 3}) {
        SCOPED_TRACE(gap);
        Block b;
        Row dead = Whole(0x3C, {V("old")});
        dead.offset = 4000;
        Row live = Whole(0x2C, {V("new")});
        live.offset = 4000 + gap;
        // The deleted row is cut to its three header bytes, 4000 to 4002. A live row at 4002
        // overwrites the last of them, while one at 4003 leaves the header whole.
        dead.raw = {0x3C, 0, 0};
        b.rows = {dead, live};
        Bytes block = Build(b);
        Probe p = RunProbe(block);
        EXPECT_EQ(p.deleted, gap == 2 ? 0 : 1);
        EXPECT_EQ(p.live, 1);
        COracleExtractor x(nullptr, 0, 8192);
        ASSERT_TRUE(x.AttachPage(block.data()));
        EXPECT_EQ(x.IsSlotExcluded(0), gap == 2 ? 1 : 0);
        // Slot 5 lies past the two directory entries and counts as excluded.
        EXPECT_EQ(x.IsSlotExcluded(5), 1);
        x.SetRowFilter(DB_ROWS_DELETED);
        // The filter takes effect when rows are collected, so it can be set after the page is
        // attached. With the sole deleted row excluded there is nothing to collect and the result
        // is 0.
        EXPECT_EQ(x.CollectPageRows(), gap == 2 ? 0 : 1);
    }
}

// Record numbers go to whole rows and first pieces. Middle pieces are in the block to show that
// they do not take a number.
TEST(OracleBlock, RowFiltersNumberOnlyHeadRows)
{
    Block b;
    Row first;
    first.flag = 0x28;
    first.address = 0x00400011;
    first.values = {V("a")};
    Row middle;
    middle.flag = 0x01;
    middle.address = 0x00400012;
    middle.values = {V("b")};
    Row dmiddle = middle;
    dmiddle.flag = 0xF1;
    b.rows = {Whole(0x2C, {V("1")}), Whole(0x3C, {V("2")}), first, middle, Whole(0x1C, {V("3")}), dmiddle,
              Whole(0x6C, {V("4")})};
    Bytes block = Build(b);
    struct Case {
        int filter, records, pieces;
    };
    // Filter 1 finds the live heads 0x2C, 0x28 and 0x6C, filter 2 the deleted heads 0x3C and 0x1C,
    // and filter 3 all five.
    for (Case c : {Case{1, 3, 1}, Case{2, 2, 1}, Case{3, 5, 2}}) {
        SCOPED_TRACE(c.filter);
        COracleExtractor x(nullptr, 0, 8192);
        x.SetRowFilter(c.filter);
        ASSERT_TRUE(x.AttachPage(block.data()));
        ASSERT_TRUE(x.CollectPageRows());
        int records = 0;
        while (x.NextRecordRow())
            ++records;
        EXPECT_EQ(records, c.records);
    }
}

TEST(OracleValues, NumbersAndDates)
{
    struct Case {
        Bytes bytes;
        const char* text;
        int result;
    };
    // Digits are base 100 and stored plus one: C2 0D 23 is 12 and 34, hence 1234. Negative values
    // store 101 minus the digit and end in 0x66, so 3E 64 66 is -1. Result 0 comes with the text
    // "0" for a true zero as well as for refused bytes, so the result alone cannot tell them
    // apart.
    const Case numbers[] = {
        {{0x80}, "0", 0},
        {{0xC1, 0x02}, "1", 1},
        {{0xC2, 0x02}, "100", 1},
        {{0xC2, 0x0D, 0x23}, "1234", 1},
        {{0xC0, 0x33}, "0.5", 1},
        {{0xC1, 0x02, 0x06}, "1.05", 1},
        {{0x3E, 0x64, 0x66}, "-1", 1},
        {{0xBF, 0x02}, "0", 0},
        {Bytes(31, 0xC1), "0", 0},
    };
    for (const Case& c : numbers) {
        char out[ORACLE_VALUE_TEXT_SIZE];
        EXPECT_EQ(FormatOracleNumber((int)c.bytes.size(), c.bytes.data(), out), c.result) << c.text;
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_TRUE(IsOracleNumber(2, Bytes{0xC1, 0x02}.data()));
    EXPECT_FALSE(IsOracleNumber(2, Bytes{0xBF, 0x02}.data()));
    EXPECT_FALSE(IsOracleNumber(31, Bytes(31, 0xC1).data()));
    // Century and year are stored plus 100 and the time parts plus 1: 0x78 0x68 is 20 and 04, and
    // 0B 15 1F is 10:20:30.
    Bytes date = {0x78, 0x68, 0x03, 0x0F, 0x0B, 0x15, 0x1F};
    char out[ORACLE_VALUE_TEXT_SIZE];
    EXPECT_EQ(FormatOracleDate(7, date.data(), out), 1);
    EXPECT_STREQ(out, "2004-03-15 10:20:30");
    EXPECT_TRUE(IsOracleDate(7, date.data()));
    // Hours are stored plus one, so a zero byte here matches no hour.
    date[4] = 0;
    EXPECT_FALSE(IsOracleDate(7, date.data()));
    EXPECT_EQ(FormatOracleDate(6, date.data(), out), 0);
    // The second argument selects between two results for one type code: 1 gives 4 and 2 gives 48,
    // the types used for NAME and NC in the record test. An unknown code maps to 0.
    EXPECT_EQ(MapOracleColumnType(1, 2), 48);
    EXPECT_EQ(MapOracleColumnType(1, 1), 4);
    EXPECT_EQ(MapOracleColumnType(112, 2), 49);
    EXPECT_EQ(MapOracleColumnType(999, 1), 0);
}

TEST(OracleValues, LengthPrefixes)
{
    for (int order : {1, 2}) {
        Block b;
        b.order = order;
        b.rows = {Whole(0x2C, {Value{Bytes(300, 'w'), 0xFE}, Value{Bytes(252, 'v'), 0xFC}, Value{Bytes(253, 'u'), 0xFD},
                               Null(), V("end")})};
        Bytes block = Build(b);
        COracleExtractor x(nullptr, 0, 8192);
        ASSERT_TRUE(x.AttachPage(block.data()));
        ASSERT_TRUE(x.CollectPageRows());
        ASSERT_TRUE(x.NextRecordRow());
        struct Want {
            int data, stored;
        };
        // Stored size is prefix plus data. 0xFE takes 3 bytes (300 + 3), 0xFC takes 5 (252 + 5),
        // 0xFD takes 4 (253 + 4), a short length takes 1, and a NULL is its single prefix byte.
        for (Want w : {Want{300, 303}, Want{252, 257}, Want{253, 257}, Want{0, 1}, Want{3, 4}}) {
            EXPECT_EQ(x.GetColumnStorageSize(0), w.data);
            EXPECT_EQ(x.GetCurrentColumnSize(), w.stored);
            BYTE buffer[400];
            // The size calls look at the value under the cursor, and this read moves the cursor
            // on. Without it each pass would measure the first value again.
            x.ReadColumnRaw(0, buffer, sizeof buffer);
        }
    }
}

// Reads one record through a seven-column definition, then a shorter record, so that conversion by
// column type and absent columns are both covered.
TEST(OracleValues, ColumnTextsOfARecord)
{
    CDbColumnDef columns[7];
    columns[0].Set("NAME", 4, 20, 0, 1, 0, 0);
    columns[1].Set("N", 17, 10, 0, 1, 0, 0);
    columns[2].Set("D", 20, 7, 0, 1, 0, 0);
    columns[3].Set("R", 7, 10, 0, 1, 0, 0);
    columns[4].Set("U", 4, 20, 0, 1, 0, 0);
    // With this flags value the column's six UTF-8 bytes are expected as the four bytes 93 FA 96
    // 7B, so the text is converted and not copied.
    columns[4].flags = 873;
    columns[5].Set("NULLN", 17, 10, 0, 1, 0, 0);
    columns[6].Set("NC", 48, 20, 0, 1, 0, 0);
    Bytes date = {0x78, 0x68, 0x03, 0x0F, 0x0B, 0x15, 0x1F};
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        Block b;
        b.order = order;
        b.rows = {Whole(0x2C, {V("abc"), V(Bytes{0x3E, 0x64, 0x66}), V(date), V(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                               V("\xE6\x97\xA5\xE6\x9C\xAC"), Null(), V(Bytes{0x30, 0xA2, 0x00, 0x41})}),
                  // Text that reads as a date, and a row of fewer columns than the definition.
                  Whole(0x2C, {V(date)})};
        Bytes block = Build(b);
        COracleExtractor x(nullptr, "T", columns, 7, 1, 0, 8192, "\r\n");
        ASSERT_TRUE(x.AttachPage(block.data()));
        ASSERT_TRUE(x.CollectPageRows());
        ASSERT_TRUE(x.NextRecordRow());
        char text[64];
        // A null entry is skipped by the loop. Column 3 is one of them because it is read below
        // into a smaller buffer.
        const char* want[] = {"abc", "-1", "2004-03-15 10:20:30", nullptr, "\x93\xFA\x96\x7B", "", nullptr};
        for (int c = 0; c < 7; ++c) {
            if (!want[c])
                continue;
            EXPECT_EQ(x.GetColumnText(c, text, sizeof text), 1) << c;
            EXPECT_STREQ(text, want[c]) << c;
        }
        // RAW of 10 bytes into 16: "0x" and 6 bytes.
        char raw[16];
        // "0x", twelve digits and the terminator take 15 of the 16 characters; a seventh byte
        // would need 17.
        x.GetColumnText(3, raw, sizeof raw);
        EXPECT_STREQ(raw, "0x010203040506");
        EXPECT_EQ(x.IsColumnNull(5), 1);
        EXPECT_EQ(x.IsColumnNull(1), 0);
        // CheckColumnValue works on the value at the cursor, so the cursor has to be put on the
        // column first.
        ASSERT_TRUE(x.GoToColumn(0));
        EXPECT_EQ(x.CheckColumnValue(0), 1);
        ASSERT_TRUE(x.GoToColumn(2));
        EXPECT_EQ(x.CheckColumnValue(2), 1);
        ASSERT_TRUE(x.NextRecordRow());
        EXPECT_EQ(x.GetColumnsInRow(), 1);
        ASSERT_TRUE(x.GoToColumn(0));
        // The same seven bytes pass as column 2, a date, but are refused as text in column 0.
        EXPECT_EQ(x.CheckColumnValue(0), 0);
        // Past the row's last column is NULL.
        EXPECT_EQ(x.IsColumnNull(3), 1);
    }
    // A NUMBER of 31 bytes fails.
    Block big;
    big.rows = {Whole(0x2C, {V(Bytes(31, 0xC2))})};
    Bytes block = Build(big);
    // Starting the definition at columns + 1 makes the number column N column 0 of this table.
    COracleExtractor x(nullptr, "T", columns + 1, 1, 1, 0, 8192, "\r\n");
    ASSERT_TRUE(x.AttachPage(block.data()));
    ASSERT_TRUE(x.CollectPageRows());
    ASSERT_TRUE(x.NextRecordRow());
    char text[64];
    EXPECT_EQ(x.GetColumnText(0, text, sizeof text), 0);
}
