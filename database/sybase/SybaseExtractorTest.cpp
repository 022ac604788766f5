// The Sybase page probe, rows of both layouts, values and text chains over
// pages made by the project's own builder (no Sybase data file exists
// here; the builder follows the published layouts field by field).
#include "core/MemoryVolumeForTest.h"
#include "database/DbPageGeometry.h"
#include "database/sybase/SybaseExtractor.h"
#include "database/sybase/test/SybaseColumnText.h"
#include "database/test/TestDbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace sybpage;


// Each case builds one page, bends a single header field and probes it in both byte orders. Row
// count 403 and minimum row lengths 3 and 1964 are the last accepted values, with their refused
// neighbours beside them.
TEST(SybaseExtractor, HeaderProbeCases)
{
    struct Case {
        const char* what;
        // Set on the extractor, not on the page. Versions up to 2 take a page whose check word
        // differs, because only version 3 and above selects the layout that has one.
        int version;
        bool wrongCheck;
        int rows;
        int minLen;
        // Bit 0 has to be set for the page to be taken. The last case sets only 0x20, the text
        // page bit, and is refused.
        unsigned status;
        bool taken;
    } cases[] = {
        {"check word differs, version 3", 3, true, 1, 8, 1, false},
        {"check word differs, version 0", 0, true, 1, 8, 1, true},
        {"check word differs, version 2", 2, true, 1, 8, 1, true},
        {"check word differs, version -1", -1, true, 1, 8, 1, true},
        {"check word equal, version 3", 3, false, 1, 8, 1, true},
        {"row count 403", 0, false, 403, 8, 1, true},
        {"row count 404", 0, false, 404, 8, 1, false},
        {"minimum row length 2", 0, false, 1, 2, 1, false},
        {"minimum row length 3", 0, false, 1, 3, 1, true},
        {"minimum row length 1964", 0, false, 1, 1964, 1, true},
        {"minimum row length 1965", 0, false, 1, 1965, 1, false},
        {"status bit 0 clear", 0, false, 1, 8, 0x20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int order : {1, 2}) {
            // The check word is made for the newer layout; older versions read the same page.
            Layout made{3, order, 2048};
            PageShape shape;
            shape.number = 7;
            shape.next = 8;
            shape.previous = 6;
            shape.objectId = 1234567;
            shape.minLen = c.minLen;
            shape.status = c.status;
            shape.wrongCheck = c.wrongCheck;
            Bytes page = BuildPage(made, shape);
            // The row count is written over the finished page at offset 20, so 403 and 404 can be
            // probed without building that many rows. It has to follow BuildPage, which makes the
            // header.
            Put16(page, 20, (unsigned)c.rows, order);
            CSybaseExtractor x(nullptr, order, 2048);
            x.SetEngineVersion(c.version);
            int id = 0;
            // Starts at 9 so that the 0 expected below shows that the probe wrote it.
            BYTE kind = 9;
            DWORD number = 0, next = 0, previous = 0;
            EXPECT_EQ(x.ParsePageHeader(page.data(), &id, &kind, &number, &next, &previous) != 0, c.taken) << order;
            // The outputs are compared only for accepted pages; after a refusal nothing is
            // expected of them.
            if (c.taken) {
                EXPECT_EQ(id, 1234567);
                EXPECT_EQ(kind, 0);
                EXPECT_EQ(number, 7u);
                EXPECT_EQ(next, 8u);
                EXPECT_EQ(previous, 6u);
            }
        }
    }
}

TEST(SybaseExtractor, RowOffsetEntriesCheckedAgainstThePage)
{
    Layout layout{0, 1, 2048};
    // The last number of a fixed column is its offset in the row: ID at 2 and N at 6, matching the
    // Put32 and Put16 calls below.
    std::vector<Col> cols = {{"ID", 11, 4, 0, 2}, {"N", 10, 2, 0, 6}};
    RowShape r;
    r.minLen = 8;
    r.fixed = Bytes(8, 0);
    Put32(r.fixed, 2, 77, 1);
    Put16(r.fixed, 6, 5, 1);
    Bytes row = BuildRow(layout, r);
    PageShape shape;
    shape.number = 1;
    shape.objectId = 99;
    shape.minLen = 8;
    // Three equal rows give three good offset entries. Entry i lies at 2048 - 2 - 2i, so entries 1
    // and 2 can be spoiled one by one while entry 0 stays as built.
    shape.rows = {row, row, row};
    Bytes page = BuildPage(layout, shape);
    // Entry 1 names offset 31; entry 2 an offset past P - 2i - minimum
    // (a row of the fixed part alone would otherwise fit there).
    Put16(page, 2048 - 2 - 2, 31, 1);
    // For entry 2 the highest offset allowed is 2048 - 4 - 8 = 2036, so the 2037 stored here is
    // one too far. Entry 1, at 31, points into the 32-byte page header. Only entry 0 is left to
    // count.
    Put16(page, 2048 - 2 - 4, 2048 - 4 - 8 + 1, 1);
    CSybaseExtractor x(nullptr, 1, 2048);
    int rows = 0, text = 0, a = 0, b = 0, widest = 0;
    ASSERT_TRUE(x.CountPageRows(page.data(), &rows, &text, &a, &b, &widest));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(text, 0);
    // An entry just inside the bound is a row.
    Put16(page, 2048 - 2 - 4, 2048 - 4 - 8, 1);
    // The same variables are passed again. The count expected is 2, not 1 + 2 = 3, so each call
    // must set the row count afresh rather than add to it.
    ASSERT_TRUE(x.CountPageRows(page.data(), &rows, &text, &a, &b, &widest));
    EXPECT_EQ(rows, 2);
    auto texts = Texts(layout, page, Defs(cols));
    ASSERT_EQ(texts.size(), 2u);
    // Only the first row's values are compared. The second row was made by moving an entry to the
    // page's tail, where no row was built, so just its presence counts.
    EXPECT_EQ(texts[0], (std::vector<std::string>{"77", "5"}));
}

TEST(SybaseExtractor, OlderRowsReadTheAdjustTableBackwards)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        Layout layout{0, order, 2048};
        // The fixed part ends at 254: column 1 starts at 256, column 2 below
        // 512, column 3 at 512 or later: adjust entries 1, then 3.
        RowShape r;
        r.minLen = 254;
        r.fixed = Bytes(254, 0);
        Put32(r.fixed, 2, 4242, order);
        // The lengths place the columns: A starts at 256, B at 256 + 200 = 456 and C at 456 + 60 =
        // 516. One-byte offsets keep 0, 200 and 4 of these, and the adjust entries supply the
        // missing multiples of 256.
        std::string one(200, 'a'), two(60, 'b'), three = "third";
        r.vars = {Text(one), Text(two), Text(three)};
        Bytes row = BuildRow(layout, r);
        // The checks below index back from the row end, so an empty row must stop the test here.
        ASSERT_FALSE(row.empty());
        size_t length = row.size();
        // The end byte, then the adjust entries read backwards, then the stop byte.
        EXPECT_EQ(row[length - 2 - 3], 1);
        // The 3 subtracted in each index skips the bytes at the row end that belong to the three
        // variable columns. Entry 3 says that from column 3 on another 256 is added: 4 + 2 × 256 =
        // 516.
        EXPECT_EQ(row[length - 3 - 3], 3);
        // The stop byte has to be above the highest column number, 3, or it would read as one more
        // adjust entry.
        EXPECT_GT(row[length - 4 - 3], 3);
        PageShape shape;
        shape.number = 3;
        shape.objectId = 500;
        shape.minLen = 254;
        shape.rows = {row};
        Bytes page = BuildPage(layout, shape);
        std::vector<Col> cols = {{"ID", 11, 4, 0, 2}, {"A", 3, 255, 0, -1}, {"B", 3, 255, 0, -2}, {"C", 3, 255, 0, -3}};
        auto texts = Texts(layout, page, Defs(cols));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], (std::vector<std::string>{"4242", one, two, three}));
        CSybaseExtractor x(nullptr, order, 2048);
        std::vector<CDbColumnDef> defs = Defs(cols);
        x.SetColumns(defs.data(), 4, 4);
        // The order matters: attach the page, collect its rows, then step to the first one. Until
        // a row is current, GetCurrentRowOffset gives -1 and the differences below mean nothing.
        ASSERT_TRUE(x.AttachPage(page.data()) && x.CollectPageRows() && x.NextPageRow());
        // Decoded offsets count from the page start, so the row's own offset is subtracted to get
        // the position within the row.
        EXPECT_EQ(x.GetDecodedOffset(1) - x.GetCurrentRowOffset(), 256);
        EXPECT_EQ(x.GetDecodedOffset(3) - x.GetCurrentRowOffset(), 516);
    }
}

TEST(SybaseExtractor, NewerRowsWithEmptyOffsets)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        Layout layout{3, order, 4096};
        RowShape r;
        r.minLen = 12;
        r.fixed = Bytes(12, 0);
        // The newer row header takes 8 bytes, so the first fixed column starts at 8 and the
        // minimum length is 8 + 4 = 12.
        Put32(r.fixed, 8, (uint32_t)-5, order);
        r.vars = {Text("first"), std::nullopt, Text("third")};
        Bytes row = BuildRow(layout, r);
        // The second column's entry has top bits 001.
        unsigned entry = order == 2 ? (unsigned)(row[row.size() - 4] << 8 | row[row.size() - 3])
                                    : (unsigned)(row[row.size() - 4] | row[row.size() - 3] << 8);
        // The mask keeps the top three bits and ignores the low 13, so the check holds wherever
        // the builder puts the column.
        EXPECT_EQ(entry & 0xE000, 0x2000u);
        PageShape shape;
        shape.number = 9;
        shape.objectId = 16777226;
        shape.minLen = 12;
        shape.rows = {row, row};
        shape.deleted = {false, true};
        Bytes page = BuildPage(layout, shape);
        std::vector<Col> cols = {{"K", 11, 4, 0, 8}, {"A", 3, 30, 0, -1}, {"B", 3, 30, 0, -2}, {"C", 3, 30, 0, -3}};
        auto texts = Texts(layout, page, Defs(cols));
        // The deleted row's entry is empty: one row.
        ASSERT_EQ(texts.size(), 1u);
        // The column without a value comes out as an empty string, and the third column is still
        // found behind it.
        EXPECT_EQ(texts[0], (std::vector<std::string>{"-5", "first", "", "third"}));
        // The same page under the older layout is refused or reads other rows.
        Layout older{2, order, 4096};
        EXPECT_NE(Texts(older, page, Defs(cols)), texts);
    }
}

TEST(SybaseExtractor, ValueTexts)
{
    struct Case {
        const char* what;
        int type;
        // For types 18 and 19 this is the precision, not the byte count: NUMERIC(5,2) takes 4
        // bytes, a sign byte and then 0x003039 = 12345, which scale 2 turns into 123.45.
        int length;
        int scale;
        Bytes little; // the stored bytes, little-endian
        // False for decimals too, since their magnitude is big-endian whatever the page order.
        // Dates are also false but are turned round half by half in the loop.
        bool reversed; // multi-byte numbers reversed in big-endian pages
        const char* text;
        bool ok;
    } cases[] = {
        {"TINYINT 200", 9, 1, 0, {200}, false, "200", true},
        {"SMALLINT -1 (signed)", 10, 2, 0, {0xFF, 0xFF}, true, "-1", true},
        {"SMALLINT 65534 bits", 10, 2, 0, {0xFE, 0xFF}, true, "-2", true},
        {"INT", 11, 4, 0, {0x15, 0xCD, 0x5B, 0x07}, true, "123456789", true},
        {"MONEY -12345", 26, 8, 0, Le((uint64_t)-12345, 8, 1), true, "-1.2345", true},
        {"SMALLMONEY 5", 25, 4, 0, Le(5, 4, 1), true, "0.0005", true},
        {"DATETIME day 0", 24, 8, 0, Le(0, 8, 1), false, "1900-01-01", true},
        {"DATETIME day 59", 24, 8, 0, Le(59, 8, 1), false, "1900-03-01", true},
        {"DATETIME day 2958463", 24, 8, 0, Le(2958463, 8, 1), false, "9999-12-31", true},
        {"DATETIME day 2958464 fails", 24, 8, 0, Le(2958464, 8, 1), false, "", false},
        {"SMALLDATETIME", 23, 4, 0, {1, 0, 61, 0}, false, "1900-01-02 01:01:00", true},
        {"BIT", 31, 1, 0, {1}, false, "1", true},
        {"FLOAT", 14, 8, 0, Le(0x400921FB54442D18ull, 8, 1), true, "3.141592654", true},
        {"REAL", 16, 4, 0, Le(0x3FC00000u, 4, 1), true, "1.500000", true},
        {"NUMERIC(5,2) 123.45 in 4 bytes", 19, 5, 2, {0, 0, 0x30, 0x39}, false, "123.45", true},
        {"NUMERIC(5,2) -0.05", 19, 5, 2, {1, 0, 0x00, 0x05}, false, "-0.05", true},
        {"DECIMAL(4,0) in 3 bytes", 18, 4, 0, {0, 0x04, 0xD2}, false, "1234", true},
        {"NUMERIC(18) in 9 bytes", 19, 18, 0, {0, 0, 0, 0, 0, 0, 0, 0x01, 0x00}, false, "256", true},
        {"NUMERIC(30) in 9 bytes", 19, 30, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0x07}, false, "7", true},
        {"NUMERIC(0) fails", 19, 0, 0, {}, false, "", false},
        {"BINARY", 47, 3, 0, {0xDE, 0xAD, 0x01}, false, "0xDEAD01", true},
        {"CHAR", 1, 4, 0, {'a', 'b', 'c', ' '}, false, "abc ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int order : {1, 2}) {
            // Values are expected to read the same in both row layouts, so each case runs under
            // version 0 and version 3.
            for (int version : {0, 3}) {
                Layout layout{version, order, 2048};
                Bytes value = c.little;
                if (order == 2 && c.reversed)
                    value = Bytes(c.little.rbegin(), c.little.rend());
                if (order == 2 && (c.type == 24 || c.type == 23)) {
                    // Each half in the page's order.
                    int half = (int)value.size() / 2;
                    // Reversing the whole value would swap the day and time halves. SMALLDATETIME
                    // {1, 0, 61, 0} becomes {0, 1, 0, 61}: still day 1 and minute 61, hence
                    // 1900-01-02 01:01:00.
                    std::reverse(value.begin(), value.begin() + half);
                    std::reverse(value.begin() + half, value.end());
                }
                bool ok = false;
                EXPECT_EQ(ValueText(layout, c.type, c.length, c.scale, value, &ok), c.text) << order << "/" << version;
                // Checked apart from the text, because a failed value and an empty one would both
                // give an empty string.
                EXPECT_EQ(ok, c.ok) << order << "/" << version;
            }
        }
    }
}

TEST(SybaseExtractor, TextChainsFollowLinksOnce)
{
    TestEngine engine;
    const int P = 2048;
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // Room for 64 pages of four 512-byte sectors, plus 8 sectors that leave space for the base
        // offset.
        CMemoryVolume volume(&engine, 64 * 4 + 8, 512);
        SetDbPageSize(P, 512);
        Layout layout{0, order, P};
        // Base offset 3 sectors: page n at byte n × 2048 + 1536.
        const size_t base = 1536;
        auto place = [&](uint32_t n, uint32_t next, uint32_t previous, const std::string& text, bool textPage) {
            PageShape shape;
            shape.number = n;
            shape.next = next;
            shape.previous = previous;
            shape.objectId = 77;
            shape.text = true;
            shape.textData = Text(text);
            Bytes page = BuildPage(layout, shape);
            // Status 1 keeps bit 0 but drops the 0x20 text bit, so the page differs from its
            // neighbours only in not being a text page.
            if (!textPage)
                Put16(page, 28, 1, order);
            std::memcpy(volume.m_data.data() + base + n * P, page.data(), page.size());
        };
        // 10 -> 11 -> 12 -> back to 10.
        place(10, 11, 0, "alpha ", true);
        place(11, 12, 10, "beta ", true);
        place(12, 10, 11, "gamma", true);
        // 20 -> 21, 21 not a text page but with a next page: reading stops.
        place(20, 21, 0, "first ", true);
        place(21, 22, 20, "second", false);
        // A proper text page that can be reached only through 21. If the walk passed over 21
        // instead of stopping, "third" would show up in the result.
        place(22, 0, 21, "third", true);
        RowShape r;
        r.minLen = 6;
        r.fixed = Bytes(6, 0);
        Put32(r.fixed, 2, 1, order);
        Bytes pointer(16, 0);
        // The row holds only a 16-byte pointer; its first four bytes, in the page's byte order,
        // give the first text page.
        Put32(pointer, 0, 10, order);
        Bytes pointer2(16, 0);
        Put32(pointer2, 0, 20, order);
        r.vars = {pointer, pointer2};
        PageShape data;
        data.number = 5;
        data.objectId = 77;
        data.minLen = 6;
        data.rows = {BuildRow(layout, r)};
        Bytes page = BuildPage(layout, data);
        std::vector<CDbColumnDef> defs = Defs({{"ID", 11, 4, 0, 2}, {"T", 35, 16, 0, -1}, {"U", 35, 16, 0, -2}});
        CSybaseExtractor x(&volume, "T", defs.data(), 3, 3, order, P, "\r\n");
        // Needed before any chain is read: without it page 10 would be looked for at 20480 instead
        // of 20480 + 1536 = 22016.
        x.SetBaseOffset(base);
        ASSERT_TRUE(x.AttachPage(page.data()) && x.CollectPageRows() && x.NextPageRow());
        // OpenLargeObject is given a type but no column, so the column has to be selected first.
        ASSERT_TRUE(x.GoToColumn(1));
        ASSERT_TRUE(x.OpenLargeObject(35));
        std::string all;
        std::vector<BYTE> chunk(P + 1024);
        unsigned n = 0;
        int reads = 0;
        // The limit of ten reads ends the loop if the walk follows the link from 12 back to 10 for
        // ever; the text comparison then fails instead of the test hanging.
        while (x.ReadLargeObject(chunk.data(), &n) && reads < 10) {
            all.append((const char*)chunk.data(), n);
            ++reads;
        }
        x.CloseLargeObject();
        EXPECT_EQ(all, "alpha beta gamma");
        // The page count is still readable after the close, and page 10 is counted once although
        // the chain returns to it.
        EXPECT_EQ(x.GetLargeObjectPages(), 3);
        ASSERT_TRUE(x.GoToColumn(2));
        ASSERT_TRUE(x.OpenLargeObject(35));
        all.clear();
        while (x.ReadLargeObject(chunk.data(), &n))
            all.append((const char*)chunk.data(), n);
        EXPECT_EQ(all, "first ");
        // The value text: the first chunk of the chain.
        char text[256];
        ASSERT_TRUE(x.GetColumnText(1, text, sizeof text));
        EXPECT_STREQ(text, "alpha ");
    }
    // The page size is set through a free function and outlives the objects here, so the test
    // leaves 8192 in place rather than its own 2048.
    SetDbPageSize(8192, 512);
}
