// Pages and rows over built pages: header probes, slot and row tests, the
// row decoding with its column layouts, torn bits and storage sizes.
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/test/SqlServerPageBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace sqlpage;

namespace {

std::vector<CDbColumnDef> Defs(const std::vector<Column>& columns)
{
    std::vector<CDbColumnDef> defs;
    for (const Column& c : columns) {
        CDbColumnDef d;
        d.Set(c.name.c_str(), c.type, c.length, c.scale, 1, 0, 0);
        defs.push_back(d);
    }
    return defs;
}

struct Attached {
    std::vector<CDbColumnDef> defs;
    Bytes page;
    std::unique_ptr<CSqlServerExtractor> x;
};

Attached Attach(const std::vector<Column>& columns, const Page& p)
{
    Attached a;
    a.defs = Defs(columns);
    a.page = BuildPage(p);
    a.x = std::make_unique<CSqlServerExtractor>(nullptr, "T", a.defs.data(), (int)a.defs.size(),
                                                (int)a.defs.size(), 1, kPageSize, "\r\n");
    if (a.x->AttachPage(a.page.data()) && a.x->CollectPageRows())
        a.x->NextPageRow();
    return a;
}

std::string Text(CSqlServerExtractor& x, int column)
{
    char out[512];
    if (!x.GetColumnText(column, out, sizeof out))
        return "<fail>";
    return out;
}

const std::vector<Column> kTable = {{"ID", 11, 4}, {"CODE", 1, 6}, {"NAME", 3, 40}, {"NOTE", 3, 40}};

Page OneRowPage(const Row& row, int fixed)
{
    Page p;
    p.objectId = 77;
    p.number = 12;
    p.fixedRowLength = fixed;
    p.rows = {BuildRow(row)};
    return p;
}

} // namespace

TEST(SqlServerPage, HeaderProbeCases)
{
    struct Case {
        int version, type, indexId, slots;
        bool data, index;
    } cases[] = {
        {1, 1, 255, 1, true, false}, {1, 1, 2, 1, false, false},   {1, 1, 0, 1619, true, false},
        {1, 1, 0, 1620, false, false}, {1, 1, 1, 3, true, false},  {2, 1, 0, 1, false, false},
        {1, 2, 1, 3, false, true},     {1, 2, 2, 3, false, true},  {1, 2, 0, 3, false, false},
        {1, 10, 0, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.type << "/" << c.indexId << "/" << c.slots);
        Page p;
        p.version = (uint8_t)c.version;
        p.type = (uint8_t)c.type;
        p.indexId = (uint8_t)c.indexId;
        p.slotCount = c.slots;
        p.objectId = 1977;
        p.number = 40;
        p.next = 41;
        p.previous = 39;
        Bytes b = BuildPage(p);
        CSqlServerExtractor x(nullptr, 1, kPageSize);
        int id = 0;
        BYTE kind = 9;
        DWORD number = 0, next = 0, previous = 0;
        EXPECT_EQ(x.ParsePageHeader(b.data(), &id, &kind, &number, &next, &previous), c.data ? 1 : 0);
        if (c.data) {
            EXPECT_EQ(id, 1977);
            EXPECT_EQ(kind, 0);
            EXPECT_EQ(number, 40u);
            EXPECT_EQ(next, 41u);
            EXPECT_EQ(previous, 39u);
        }
        EXPECT_EQ(x.ParseIndexPageHeader(b.data(), &id, &kind, nullptr, nullptr, nullptr), c.index ? 1 : 0);
        if (c.index) {
            EXPECT_EQ(kind, c.indexId);
        }
    }
}

TEST(SqlServerPage, SixBytePointersBecomeAddresses)
{
    Page p;
    p.number = 0x01020304;
    p.next = 7;
    p.file = 3;
    Bytes b = BuildPage(p);
    CSqlServerExtractor x(nullptr, 1, kPageSize);
    ULONGLONG address = 0, next = 0, previous = 1;
    ASSERT_EQ(x.ParsePageHeader64(b.data(), nullptr, nullptr, &address, &next, &previous), 1);
    EXPECT_EQ(address, 0x0000000301020304ull);
    EXPECT_EQ(next, 0x0000000300000007ull);
    EXPECT_EQ(previous, 0u);
    // The 64-bit data probe takes index ids 0 and 255 only.
    p.indexId = 1;
    b = BuildPage(p);
    EXPECT_EQ(x.ParsePageHeader64(b.data(), nullptr, nullptr, &address, &next, &previous), 0);
    Bytes pointer = Pointer(0x10, 2);
    EXPECT_EQ(MakeSqlServerPageAddress(pointer.data()), 0x0000000200000010ull);
}

TEST(SqlServerPage, SlotsAndRowKinds)
{
    std::vector<Column> cols = {{"ID", 11, 4}};
    auto row = [](uint8_t status, uint32_t id) {
        Row r;
        r.statusA = status;
        r.fixed = Le32(id);
        r.columnCount = 1;
        return BuildRow(r);
    };
    Page p;
    p.objectId = 5;
    p.fixedRowLength = 8;
    p.rows = {row(0x10, 1), row(0x10, 2), row(0x1C, 3), row(0x12, 4), row(0x70, 5), row(0x10, 6)};
    p.slotOverride[0] = 0;
    p.slotOverride[1] = 95;
    Attached a = Attach(cols, p);
    ASSERT_EQ(a.x->GetRowsCollected(), 2);
    // The forwarded record (4) and the primary record (6) only.
    EXPECT_EQ(Text(*a.x, 0), "4");
    ASSERT_TRUE(a.x->NextPageRow());
    EXPECT_EQ(Text(*a.x, 0), "6");
    EXPECT_FALSE(a.x->NextPageRow());
    int rows = 0, c2 = 9, c3 = 9, c4 = 9, columns = 0;
    EXPECT_EQ(a.x->CountPageRows(a.page.data(), &rows, &c2, &c3, &c4, &columns), 1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(c2 + c3 + c4, 0);
    EXPECT_EQ(columns, 1);
    // Index rows and text fragments are no rows.
    EXPECT_TRUE(IsIndexRow(IndexRow(3).data()));
    EXPECT_TRUE(IsBlobFragmentRow(SmallRoot(Text("x")).data()));
    EXPECT_FALSE(IsIndexRow(row(0x10, 1).data()));
}

TEST(SqlServerPage, AllocationUnitIndexIdGivesTheKind)
{
    // Pages of units made by 2005 and later carry index id 256: low byte 0, kind 1.
    CSqlServerExtractor x(nullptr, 1, kPageSize);
    for (int type : {1, 2}) {
        Page p;
        p.type = (uint8_t)type;
        p.objectId = 7;
        Bytes b = BuildPage(p);
        b[7] = 1;
        int id = 0;
        BYTE kind = 9;
        EXPECT_EQ(x.ParsePageHeader(b.data(), &id, &kind, nullptr, nullptr, nullptr), type == 1 ? 1 : 0);
        if (type == 1) {
            EXPECT_EQ(id, 7);
            EXPECT_EQ(kind, 1);
        }
        EXPECT_EQ(x.ParseIndexPageHeader(b.data(), &id, &kind, nullptr, nullptr, nullptr), type == 2 ? 1 : 0);
    }
}

TEST(SqlServerPage, RowsNoTableCanHaveAreNoRows)
{
    // Over 1,024 columns, or longer than 8,060 bytes.
    struct Case {
        int columns;
        size_t variableBytes;
        bool row;
    } cases[] = {{2, 0, true}, {1024, 0, true}, {1025, 0, false}, {4000, 0, false}, {2, 8045, true}, {2, 8046, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "/" << c.variableBytes);
        Row r;
        r.fixed = Le32(1);
        r.columnCount = c.columns;
        if (c.variableBytes)
            r.vars = {Bytes(c.variableBytes, 'a')};
        r.statusA = c.variableBytes ? 0x30 : 0x10;
        Page p = OneRowPage(r, 8);
        Bytes b = BuildPage(p);
        CSqlServerExtractor x(nullptr, 1, kPageSize);
        int rows = 0, c2 = 0, c3 = 0, c4 = 0, widest = 0;
        EXPECT_EQ(x.CountPageRows(b.data(), &rows, &c2, &c3, &c4, &widest), c.row ? 1 : 0);
        EXPECT_EQ(rows, c.row ? 1 : 0);
    }
}

TEST(SqlServerPage, SlotOffsetsAreCheckedAgainstThePage)
{
    Page p;
    p.rows = {Bytes(10, 0)};
    Bytes b = BuildPage(p);
    CSqlServerExtractor x(nullptr, 1, kPageSize);
    EXPECT_EQ(x.GetSlotRowOffset(b.data(), 0), 96);
    EXPECT_EQ(x.GetSlotRowOffset(b.data(), 1), 0);
    Put16(b, kPageSize - 2, 95);
    EXPECT_EQ(x.GetSlotRowOffset(b.data(), 0), 0);
    Put16(b, kPageSize - 2, kPageSize - 5);
    EXPECT_EQ(x.GetSlotRowOffset(b.data(), 0), 0);
    // A slot count whose array would cover the page.
    Put16(b, 22, 4049);
    EXPECT_EQ(x.GetSlotRowOffset(b.data(), 0), 0);
}

TEST(SqlServerRow, DecodingCases)
{
    int fixed = FixedRowLength(kTable);
    struct Case {
        const char* what;
        Row row;
        std::vector<std::string> texts; // "<null>" for NULL
        int columnsInRow;
    };
    Row whole = TableRow(kTable, {V(Le32(42)), V(Text("AB")), V(Text("alpha")), V(Text("beta"))});
    Row noCount;
    noCount.statusA = 0x00;
    noCount.fixed = Le32(7);
    noCount.fixed.resize(fixed - 4, ' ');
    noCount.noColumnCount = true;
    Row wide = whole;
    wide.columnCount = 300;
    Row fewer = TableRow(kTable, {V(Le32(5)), V(Text("CD")), V(Text("only")), V(Bytes{})});
    Row extra = whole;
    extra.vars.insert(extra.vars.begin(), Text("skip"));
    extra.columnCount = 5;
    Row bit15 = whole;
    bit15.bit15 = true;
    // Offsets past 4 KB with bit 15 set (columns stored off the row): the low 15 bits.
    Row longBit15 = TableRow(kTable, {V(Le32(42)), V(Text("AB")), V(Text(std::string(4200, 'a'))), V(Text("beta"))});
    longBit15.bit15 = true;
    Row nulls = TableRow(kTable, {V(Le32(9)), Null(), Null(), V(Text("x"))});
    std::vector<Case> cases = {
        {"whole", whole, {"42", "AB    ", "alpha", "beta"}, 4},
        {"column count 300", wide, {"42", "AB    "}, 2},
        {"fewer variable columns", fewer, {"5", "CD    ", "only", ""}, 4},
        {"one extra variable column", extra, {"42", "AB    ", "alpha", "beta"}, 4},
        {"bit 15", bit15, {"42", "AB    ", "alpha", "beta"}, 4},
        {"bit 15 past 4 KB", longBit15, {"42", "AB    ", std::string(511, 'a'), "beta"}, 4},
        {"nulls", nulls, {"9", "<null>", "<null>", "x"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attached a = Attach(kTable, OneRowPage(c.row, fixed));
        ASSERT_EQ(a.x->GetRowsCollected(), 1);
        ASSERT_TRUE(a.x->BeginColumns());
        EXPECT_EQ(a.x->GetColumnsInRow(), c.columnsInRow);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            if (c.texts[i] == "<null>") {
                EXPECT_TRUE(a.x->IsColumnNull((int)i)) << i;
                continue;
            }
            EXPECT_FALSE(a.x->IsColumnNull((int)i)) << i;
            EXPECT_EQ(Text(*a.x, (int)i), c.texts[i]) << i;
        }
    }
}

TEST(SqlServerRow, FixedPartEndZeroHoldsTheFixedColumnsOnly)
{
    // Such rows fail the row test on pages with fixed columns; a page whose
    // stated fixed length is 0, read under a catalogue layout, reaches them.
    std::vector<CDbColumnDef> defs = Defs(kTable);
    const short offsets[] = {4, 8, -1, -2};
    for (int i = 0; i < 4; ++i) {
        defs[(size_t)i].layoutA = (short)(i + 1);
        defs[(size_t)i].layoutB = offsets[i];
    }
    Row r;
    r.statusA = 0x10;
    r.fixed = Le32(7);
    r.fixed.resize(10, ' ');
    r.noColumnCount = true;
    Page p = OneRowPage(r, 0);
    Bytes page = BuildPage(p);
    CSqlServerExtractor x(nullptr, "T", defs.data(), 4, 4, 1, kPageSize, "\r\n");
    ASSERT_TRUE(x.AttachPage(page.data()));
    ASSERT_TRUE(x.CollectPageRows());
    ASSERT_TRUE(x.NextPageRow());
    ASSERT_TRUE(x.BeginColumns());
    EXPECT_EQ(x.GetColumnsInRow(), 2);
    EXPECT_EQ(Text(x, 0), "7");
    int columns = 0, variable = 9;
    EXPECT_TRUE(x.GetRowColumnCounts(x.GetCurrentPage() + 96, &columns, &variable));
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(variable, 0);
}

TEST(SqlServerRow, ColumnsPastThePageEndAreRefusedOrEmpty)
{
    int fixed = FixedRowLength(kTable);
    // A variable end offset past the page end: the column is empty and the
    // variable decoding stops.
    Row r = TableRow(kTable, {V(Le32(1)), V(Text("A")), V(Text("abc")), V(Text("def"))});
    Bytes row = BuildRow(r);
    size_t table = (size_t)fixed + 2 + 1 + 2;
    Put16(row, table, 0x7FF0);
    Page p = OneRowPage(r, fixed);
    p.rows = {row};
    Attached a = Attach(kTable, p);
    ASSERT_TRUE(a.x->BeginColumns());
    EXPECT_EQ(a.x->GetDecodedLength(2), 0);
    EXPECT_EQ(a.x->GetDecodedLength(3), -1);
    EXPECT_TRUE(a.x->IsColumnNull(3));
    EXPECT_EQ(Text(*a.x, 0), "1");
    // A fixed-part end beyond the page: no row.
    Bytes bad = BuildRow(r);
    Put16(bad, 2, 0x7000);
    p.rows = {bad};
    Attached b = Attach(kTable, p);
    EXPECT_EQ(b.x->GetRowsCollected(), 0);
}

TEST(SqlServerRow, ComputedAndCatalogueLayouts)
{
    // DECIMAL of precision 3 takes 5 bytes in a computed layout.
    std::vector<CDbColumnDef> defs = Defs({{"A", 11, 4}, {"D", 18, 3, 0}, {"B", 11, 4}, {"V", 3, 10}});
    Page p;
    p.fixedRowLength = 4 + 4 + 5 + 4;
    p.rows = {Bytes(40, 0)};
    Bytes page = BuildPage(p);
    CSqlServerExtractor x(nullptr, "T", defs.data(), 4, 4, 1, kPageSize, "\r\n");
    ASSERT_TRUE(x.AttachPage(page.data()));
    EXPECT_EQ(defs[0].layoutB, 4);
    EXPECT_EQ(defs[1].layoutB, 8);
    EXPECT_EQ(defs[2].layoutB, 13);
    EXPECT_EQ(defs[3].layoutB, -1);
    EXPECT_EQ(x.GetFixedColumnCount(), 3);
    EXPECT_EQ(x.GetVarColumnCount(), 1);
    struct Size {
        int type, length, bytes;
    } sizes[] = {{9, 0, 1},  {31, 0, 1}, {10, 0, 2},  {11, 0, 4}, {16, 0, 4}, {23, 0, 4}, {13, 0, 8},
                 {14, 0, 8}, {22, 0, 8}, {24, 0, 8},  {26, 0, 8}, {18, 1, 2}, {18, 2, 2}, {18, 3, 5},
                 {18, 4, 5}, {19, 5, 4}, {17, 7, 4},  {18, 18, 9}, {18, 38, 9}, {1, 12, 12}};
    for (const Size& s : sizes) {
        CDbColumnDef d;
        d.Set("C", s.type, s.length, 0, 1, 0, 0);
        CSqlServerExtractor y(nullptr, "T", &d, 1, 1, 1, kPageSize, "\r\n");
        EXPECT_EQ(y.GetColumnStorageSize(0), s.bytes) << s.type << "/" << s.length;
    }
    // A catalogue layout keeps its offsets; without fixed columns on the
    // page every variable type is numbered in order.
    std::vector<CDbColumnDef> cat = Defs({{"A", 11, 4}, {"V", 3, 10}});
    cat[0].layoutA = 1;
    cat[0].layoutB = 4;
    cat[1].layoutA = 2;
    cat[1].layoutB = -1;
    p.fixedRowLength = 8;
    page = BuildPage(p);
    CSqlServerExtractor z(nullptr, "T", cat.data(), 2, 2, 1, kPageSize, "\r\n");
    ASSERT_TRUE(z.AttachPage(page.data()));
    EXPECT_EQ(cat[0].layoutB, 4);
    EXPECT_EQ(z.GetFixedColumnCount(), 1);
    std::vector<CDbColumnDef> vars = Defs({{"V", 3, 10}, {"N", 11, 4}, {"W", 33, 10}});
    p.fixedRowLength = 4;
    page = BuildPage(p);
    CSqlServerExtractor w(nullptr, "T", vars.data(), 3, 3, 1, kPageSize, "\r\n");
    ASSERT_TRUE(w.AttachPage(page.data()));
    EXPECT_EQ(vars[0].layoutB, -1);
    EXPECT_EQ(vars[1].layoutB, 0);
    EXPECT_EQ(vars[2].layoutB, -2);
}

TEST(SqlServerPage, TornBitsRepairedOnTheExtractorsCopy)
{
    struct Case {
        uint32_t bits;
        bool flag;
        int growth;
    } cases[] = {{0x1 | (0x3 << 2), true, 2}, {0x3 << 2, true, 0}, {0x1 | (0x3 << 2), false, 0}, {0x2 | (0x1 << 2), true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Page p;
        p.tornFlag = c.flag;
        p.tornBits = c.bits;
        p.fixedRowLength = 8;
        Row r;
        r.statusA = 0x10;
        r.fixed = Le32(3);
        r.columnCount = 1;
        p.rows = {BuildRow(r)};
        Bytes page = BuildPage(p);
        page[1023] = 0x40;
        Bytes kept = page;
        RepairTornPageBits(kept.data(), kPageSize);
        EXPECT_EQ((int)kept[1023] - 0x40, c.growth);
        EXPECT_EQ(kept[511], page[511]);
        // Probes leave the buffer they are given as it was.
        Bytes probed = page;
        CSqlServerExtractor x(nullptr, 1, kPageSize);
        int rows = 0;
        x.CountPageRows(probed.data(), &rows, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(probed, page);
        EXPECT_EQ((int)x.GetCurrentPage()[1023] - 0x40, c.growth);
    }
}
