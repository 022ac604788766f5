// Informix pages, rows and values over pages made by the project's own
// builder (no real Informix page exists here); the byte examples of the
// format are the golden values.
#include "database/informix/InformixExtractor.h"

#include "database/informix/test/InformixPageBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ifxpage;

namespace {

// Fields not set here keep the builder's defaults, so callers vary just the row bytes, the byte
// order and the page size.
Bytes OneRowPage(const Bytes& row, int order, int pageSize = 4096)
{
    Page p;
    p.order = order;
    p.pageSize = pageSize;
    p.rows = {row};
    return BuildPage(p);
}

// A result of -1 means that no row was reached, which keeps a broken page apart from the 0 of a
// value that could not be formatted.
struct Decoded {
    std::string text;
    int result = 0;
};

// Column 0 of the only row of a page holding the bytes, as text.
Decoded Text(const Bytes& bytes, int type, int length, int scale, int order)
{
    CDbColumnDef column;
    column.Set("C", type, length, scale, 0, 0, 0);
    // No volume is needed, because AttachPage takes the page from memory.
    CInformixExtractor x(nullptr, "T", &column, 1, 1, order, 4096, "\r\n");
    Bytes page = OneRowPage(bytes, order);
    Decoded d;
    // The order matters: CollectPageRows walks the page that AttachPage copied, and NextRecordRow
    // selects from the rows it listed.
    if (!x.AttachPage(page.data()) || !x.CollectPageRows() || !x.NextRecordRow())
        return {"<no row>", -1};
    // The preset text shows up in the comparison if an empty result is not written to the buffer.
    char text[256] = "unchanged";
    d.result = x.GetColumnText(0, text, sizeof text);
    d.text = text;
    return d;
}

} // namespace

// Each case changes one field of a page that otherwise passes. The two flag cases are the ones
// where the results differ, as ParsePageHeader tests the flags and IsValidPage does not.
TEST(InformixPage, HeaderTests)
{
    const struct {
        const char* what;
        std::function<void(Page&)> change;
        bool parsed;
        bool valid;
    } cases[] = {
        {"a good page", [](Page&) {}, true, true},
        {"last 4 bytes differ from the stamp", [](Page& p) { p.breakTailStamp = true; }, false, false},
        {"flags bit 1 set", [](Page& p) { p.flags = 3; }, false, true},
        {"flags bit 0 clear", [](Page& p) { p.flags = 0; }, false, true},
        {"address 0", [](Page& p) { p.address = 0; }, false, false},
        {"stamp 0", [](Page& p) { p.stamp = 0; }, false, false},
        {"free-space offset at the page size", [](Page& p) { p.freeOffset = 4096; }, false, false},
        {"free-space count at the page size", [](Page& p) { p.freeCount = 4096; }, false, false},
    };
    for (int order : {1, 2})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (order == 2 ? " (big-endian)" : ""));
            Page p;
            p.order = order;
            // Chunk 3 and page 0x123 in one value; the parsed address must keep both parts.
            p.address = 0x300123;
            p.rows = {Bytes(10, 1)};
            // Applied before the page is built, so the change goes into the header or tail that
            // the builder writes.
            c.change(p);
            Bytes page = BuildPage(p);
            CInformixExtractor x(nullptr, order, 4096);
            int chunk = 0, address = 0;
            short flags = 0;
            EXPECT_EQ(x.ParsePageHeader(page.data(), &chunk, &address, &flags), c.parsed ? 1 : 0);
            EXPECT_EQ(x.IsValidPage(page.data()), c.valid ? 1 : 0);
            if (c.parsed) {
                EXPECT_EQ(chunk, 3);
                EXPECT_EQ(address, 0x300123);
                EXPECT_EQ(flags, 1);
                EXPECT_EQ(x.GetSlotCount(), 1);
            }
            // The other byte order reads another header.
            CInformixExtractor other(nullptr, 3 - order, 4096);
            // 3 - order swaps 1 and 2. Flags of 1 read the other way are 0x0100, where bit 0 is
            // clear, so even the good page is refused.
            EXPECT_EQ(other.ParsePageHeader(page.data(), nullptr, nullptr, nullptr), 0);
        }
    // A slot count above (page size - 24) / 3 is refused.
    Page p;
    p.rows = {Bytes(10, 1)};
    Bytes page = BuildPage(p);
    // 4072 / 3 is 1357, so 1358 is the first count refused; the stamp does not cover the header,
    // so it needs no update.
    Put16(page, 8, (4096 - 24) / 3 + 1, 1);
    CInformixExtractor x(nullptr, 1, 4096);
    EXPECT_EQ(x.IsValidPage(page.data()), 0);
    Put16(page, 8, (4096 - 24) / 3, 1);
    EXPECT_EQ(x.IsValidPage(page.data()), 1);
    // With that many slots no entry can hold a row, and the walk stops at
    // the header instead of reading it as slots.
    int rows = -1, b = 0, c = 0, d = 0, columns = 0;
    // The slot table would begin at 4096 - (4 * 1357 + 4) = -1336, so already the first row lies
    // beyond the limit.
    EXPECT_EQ(x.CountPageRows(page.data(), &rows, &b, &c, &d, &columns), 0);
    EXPECT_EQ(rows, 0);
}

// Checks the difference between an entry that is passed over and one that ends the walk, then the
// exact limit where rows meet the slot table.
TEST(InformixPage, SlotWalkPassesEmptySlotsAndStopsAtABadOne)
{
    for (int order : {1, 2}) {
        Page p;
        p.order = order;
        p.rows = {Bytes(12, 'a'), Bytes(30, 'b'), Bytes(7, 'c')};
        // (0, 0) and (100, 0) are empty; offset 20 points into the header.
        p.slots = {Slot{0}, Slot{-1, 0, 0}, Slot{1}, Slot{-1, 100, 0}, Slot{-1, 20, 10}, Slot{2}};
        Bytes page = BuildPage(p);
        CInformixExtractor x(nullptr, order, 4096);
        // The nines show that CountPageRows clears the results it has no count for.
        int rows = 0, b = 9, c = 9, d = 9, columns = 9;
        EXPECT_EQ(x.CountPageRows(page.data(), &rows, &b, &c, &d, &columns), 1);
        // Slots 0 and 2 count. Slot 4 ends the walk, so the 7-byte row behind slot 5 is not
        // reached.
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(b + c + d + columns, 0);
        ASSERT_TRUE(x.AttachPage(page.data()));
        // CountPageRows keeps no row list, so the rows have to be collected before they can be
        // stepped through.
        EXPECT_EQ(x.CollectPageRows(), 1);
        EXPECT_EQ(x.GetRowsCollected(), 2);
        ASSERT_TRUE(x.NextRecordRow());
        EXPECT_EQ(x.GetCurrentRowLength(), 12);
        ASSERT_TRUE(x.NextRecordRow());
        EXPECT_EQ(x.GetCurrentRowLength(), 30);
        EXPECT_FALSE(x.NextRecordRow());
        // A row reaching into the slot table ends the walk too.
        p.slots = {Slot{-1, 24, 4096 - 24 - 2 * 4 - 4 + 1}, Slot{0}};
        page = BuildPage(p);
        // With 2 slots the limit is 4084; 24 + 4061 is 4085, one byte too far, and the good slot
        // after it is not counted.
        EXPECT_EQ(x.CountPageRows(page.data(), &rows, &b, &c, &d, &columns), 0);
        p.slots = {Slot{-1, 24, 4096 - 24 - 2 * 4 - 4}, Slot{0}};
        page = BuildPage(p);
        // 24 + 4060 is exactly 4084 and passes. Both slots count although their ranges overlap,
        // since the walk compares an entry with the limits and not with other rows.
        EXPECT_EQ(x.CountPageRows(page.data(), &rows, &b, &c, &d, &columns), 1);
        EXPECT_EQ(rows, 2);
    }
}

// An empty text with result 1 is a NULL or a value with nothing to show; result 0 is a refused
// value, as for the first day number past the DATE range.
TEST(InformixValues, FormattedThroughTheColumnCursor)
{
    // Value bytes are written high byte first. DATE counts from 1 for 1900-01-01, so 59 is
    // February 28 and 60 is March 1. In DECIMAL -11.34 the bytes are complements: 0x3E inverts to
    // 0xC1, 99 - 88 gives 11 and 100 - 66 gives 34. INT8 holds a sign word, the low and then the
    // high half: 7 + 1 * 4294967296 is 4294967303.
    const struct {
        const char* what;
        int type, length, scale;
        Bytes bytes;
        const char* text;
        int result;
    } cases[] = {
        {"INTEGER NULL", 12, 10, 0, {0x80, 0, 0, 0}, "", 1},
        {"INTEGER 256", 12, 10, 0, {0, 0, 1, 0}, "256", 1},
        {"INTEGER -2", 12, 10, 0, {0xFF, 0xFF, 0xFF, 0xFE}, "-2", 1},
        {"SERIAL", 43, 10, 0, {0, 0, 0, 101}, "101", 1},
        {"SMALLINT NULL", 10, 5, 0, {0x80, 0}, "", 1},
        {"SMALLINT -300", 10, 5, 0, {0xFE, 0xD4}, "-300", 1},
        {"DATE 1", 20, 4, 0, {0, 0, 0, 1}, "1900-01-01", 1},
        {"DATE 36524", 20, 4, 0, BE32(36524), "1999-12-31", 1},
        {"DATE 60, 1900 no leap year", 20, 4, 0, BE32(60), "1900-03-01", 1},
        {"DATE 0", 20, 4, 0, BE32(0), "1899-12-31", 1},
        {"DATE -1", 20, 4, 0, BE32((uint32_t)-1), "1899-12-30", 1},
        {"DATE 2,958,463", 20, 4, 0, BE32(2958463), "9999-12-30", 1},
        {"DATE 2,958,464", 20, 4, 0, BE32(2958464), "", 0},
        {"DATE NULL", 20, 4, 0, BE32(0x80000000u), "", 1},
        {"DECIMAL(4,2) 12.34", 18, 4, 2, {0xC1, 0x0C, 0x22}, "12.34", 1},
        {"DECIMAL(4,2) -11.34", 18, 4, 2, {0x3E, 0x58, 0x42}, "-11.34", 1},
        {"DECIMAL(4,2) NULL", 18, 4, 2, {0, 0x0C, 0x22}, "", 1},
        {"MONEY(8,2) 1200.00", 26, 8, 2, {0xC2, 0x0C, 0, 0, 0}, "1200.00", 1},
        {"BOOLEAN t", 45, 1, 0, {0, 1}, "t", 1},
        {"BOOLEAN f", 45, 1, 0, {0, 0}, "f", 1},
        {"BOOLEAN neither", 45, 1, 0, {0, 2}, "", 1},
        {"INT8 -5", 41, 10, 0, {0xFF, 0xFF, 0, 0, 0, 5, 0, 0, 0, 0}, "-5", 1},
        {"INT8 high word", 41, 10, 0, {0, 1, 0, 0, 0, 7, 0, 0, 0, 1}, "4294967303", 1},
        {"INT8 NULL", 44, 10, 0, {0, 1, 0, 0, 0, 0, 0x80, 0, 0, 0}, "", 1},
        {"DATETIME YEAR TO FRACTION(4)", 24, 10, 0, {0xC7, 19, 99, 12, 31, 23, 59, 58, 12, 34},
         "1999-12-31 23:59:58.1234", 1},
        {"DATETIME of another qualifier", 24, 10, 0, {0xC6, 19, 99, 12, 31, 23, 59, 58, 12, 34}, "", 1},
        {"BYTE", 40, 1, 0, {200}, "200", 1},
        {"CHAR trailing spaces", 1, 6, 0, {'a', 'b', ' ', 'c', ' ', ' '}, "ab c", 1},
        {"VARCHAR", 3, 20, 0, {3, 'x', 'y', 'z'}, "xyz", 1},
        {"NVARCHAR empty", 33, 20, 0, {0}, "", 1},
        {"LVARCHAR", 46, 200, 0, {0, 4, 0, 'a', 'b', 'c'}, "abc", 1},
        {"RAW as hexadecimal", 7, 3, 0, {0x01, 0xAB, 0xFF}, "0x01ABFF", 1},
    };
    // The same value bytes must give the same text in both orders, because the page order affects
    // only the header and the slots for these types.
    for (int order : {1, 2})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (order == 2 ? " (big-endian page)" : ""));
            Decoded d = Text(c.bytes, c.type, c.length, c.scale, order);
            EXPECT_EQ(d.text, c.text);
            EXPECT_EQ(d.result, c.result);
        }
    // FLOAT and SMALLFLOAT follow the page order.
    for (int order : {1, 2}) {
        EXPECT_EQ(Text(Float(2.5, "", order).bytes, 14, 16, 0, order).text, "2.5");
        // Reading the eight bytes in the wrong order must not give the number back.
        EXPECT_EQ(Text(Float(2.5, "", order).bytes, 14, 16, 0, 3 - order).text == "2.5", false);
        // Only the sign bit is set, which is negative zero; it has to come out as a NULL and not
        // as a number.
        EXPECT_EQ(Text(Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}, 14, 16, 0, 2).text, "");
    }
}

// Calls the formatters without a page, to reach sizes and scales that the column cursor would not
// pass on.
TEST(InformixValues, DecimalAndDatetimeFormatters)
{
    // Digits are in base 100, and a first byte of 0xC1 puts one of them before the point: 0xC2, 5,
    // 7 is 5 * 100 + 7, and 0xC3, 5 is 5 * 10000 with the absent digits taken as zero. Scale 0
    // cuts 12.34 to 12.
    const struct {
        Bytes bytes;
        int scale;
        const char* text;
        int result;
    } decimals[] = {
        {{0xC1, 0x0C, 0x22}, 2, "12.34", 1},
        {{0xC0, 0x32}, 1, "0.5", 1},
        {{0x3E, 0x58, 0x42}, 2, "-11.34", 1},
        {{0x00, 0x58, 0x42}, 2, "", 1},
        {{0xC2, 0x05, 0x07}, 0, "507", 1},
        {{0xC3, 0x05}, 0, "50000", 1},
        {{0xC1, 0x0C, 0x22}, 0, "12", 1},
        {{0x80}, 2, "0", 1},
        {{0xC1}, 2, "0", 0},
        {{0x90, 0x01}, 2, "0", 0},
    };
    for (const auto& c : decimals) {
        // The preset shows that the buffer is written in the refused cases too.
        char out[64] = "x";
        EXPECT_EQ(FormatInformixDecimal((int)c.bytes.size(), c.bytes.data(), 0, c.scale, out), c.result);
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_EQ(GetInformixDecimalSize(4, 2), 3);
    // Four digits before the point take 2 bytes, one after it takes 1, and the leading byte makes
    // 4.
    EXPECT_EQ(GetInformixDecimalSize(5, 1), 4);
    EXPECT_EQ(GetInformixDecimalSize(33, 2), 0);
    char out[64];
    Bytes wrong = {0xC7, 19, 99};
    EXPECT_EQ(FormatInformixDatetime(1, 3, wrong.data(), out), 0);
    // A century of 0 leaves the bare year, printed without leading zeros.
    Bytes noCentury = {0xC7, 0, 5, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(FormatInformixDatetime(1, 10, noCentury.data(), out), 1);
    EXPECT_STREQ(out, "5-01-02 03:04:05.0607");
    EXPECT_EQ(FormatInformixDate(1, 2, wrong.data(), out), 0);
    Bytes little = {0x34, 0x12};
    // The low byte comes first here, so 0x34, 0x12 is 0x1234 or 4660, whereas the INTEGER bytes in
    // a row start with the high byte.
    EXPECT_EQ(FormatInformixInteger(2, little.data(), out), 1);
    EXPECT_STREQ(out, "4660");
    EXPECT_EQ(FormatInformixInteger(3, little.data(), out), 0);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(IsInformixVarcharType(46), 1);
    EXPECT_EQ(IsInformixVarcharType(1), 0);
}

// Rows of several columns: the cursor advances by each value's size and
// prefix; a value that would not fit in the page ends the row.
TEST(InformixValues, ColumnsOfARowAndValuesPastThePage)
{
    CDbColumnDef columns[4];
    columns[0].Set("A", 3, 20, 0, 0, 0, 0);
    columns[1].Set("B", 46, 100, 0, 0, 0, 0);
    columns[2].Set("C", 12, 10, 0, 0, 0, 0);
    columns[3].Set("D", 18, 8, 2, 0, 0, 0);
    // Values must be appended in column order, as a row holds no offsets. A starts at 0, B at 3
    // after one length byte and two characters, C at 10 and D at 14.
    Bytes row = Varchar("ab").bytes;
    Append(row, Lvarchar("lvar").bytes);
    Append(row, Integer(-7).bytes);
    Append(row, Decimal("-0.05", 8, 2).bytes);
    CInformixExtractor x(nullptr, "T", columns, 4, 4, 2, 4096, "\r\n");
    Bytes page = OneRowPage(row, 2);
    ASSERT_TRUE(x.AttachPage(page.data()) && x.CollectPageRows() && x.NextRecordRow());
    const char* want[] = {"ab", "lvar", "-7", "-0.05"};
    char text[64];
    // Reading backwards makes every request after the first lie behind the cursor, so it has to
    // return to the row start each time.
    for (int i = 3; i >= 0; --i) {
        ASSERT_EQ(x.GetColumnText(i, text, sizeof text), 1) << i;
        EXPECT_STREQ(text, want[i]);
    }
    EXPECT_EQ(x.IsColumnNull(2), 0);
    // A VARCHAR length byte that reaches past the page end.
    Page p;
    p.rows = {Bytes(8, 'x')};
    // The slot gives a 1-byte row at 4086, which ends below the limit of 4088, so the slot walk
    // accepts it and the test reaches the column check.
    p.slots = {Slot{-1, (uint16_t)(4096 - 4 - 4 - 2), 1}};
    Bytes edge = BuildPage(p);
    // The value would run to 4086 + 1 + 200 = 4287, past the page end.
    edge[4096 - 10] = 200;
    CInformixExtractor y(nullptr, "T", columns, 1, 1, 1, 4096, "\r\n");
    ASSERT_TRUE(y.AttachPage(edge.data()) && y.CollectPageRows() && y.NextRecordRow());
    EXPECT_EQ(y.GetColumnText(0, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}
