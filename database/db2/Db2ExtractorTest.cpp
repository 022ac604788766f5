// DB2 pages and rows. No DB2 data file is at hand: every page here is made
// by the tests' page builder (database/db2/test/Db2PageBuilder.h), written
// from the layout tables, and the first test checks it field by field
// against them.
#include "database/db2/Db2Extractor.h"

#include "database/DbPageGeometry.h"
#include "database/db2/test/Db2Bench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace db2page;

namespace {

CDbTableDef People()
{
    return MakeDefinition("PEOPLE", {{"ID", 12, 4, 0, 0}, {"NAME", 3, 40, 0, 0}, {"CODE", 1, 4, 0, 1}});
}

Bytes PersonRow(const CDbTableDef& def, int id, int order)
{
    std::string name = "person " + std::to_string(id);
    return BuildRow(def, {Integer(id, order), Text(name), Text("C" + std::to_string(id % 1000))}, order);
}

std::vector<Bytes> PeopleRows(const CDbTableDef& def, int first, int count, int order)
{
    std::vector<Bytes> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(PersonRow(def, first + i, order));
    return rows;
}

int Rows(CDb2Extractor& probe, const Bytes& page)
{
    int rows = -1, second = -1, deleted = -1, fourth = -1, columns = -1;
    probe.CountPageRows(page.data(), &rows, &second, &deleted, &fourth, &columns);
    EXPECT_EQ(deleted, 0);
    return rows;
}

unsigned Get(const Bytes& b, size_t at, int n, int order)
{
    unsigned v = 0;
    for (int i = 0; i < n; ++i)
        v |= (unsigned)b[at + (size_t)i] << (8 * (order == 2 ? n - 1 - i : i));
    return v;
}

} // namespace

TEST(Db2PageBuilder, FieldsLieWhereTheLayoutTablesPutThem)
{
    CDbTableDef def = MakeDefinition("T", {{"A", 10, 2, 0, 1}, {"B", 3, 10, 0, 0}, {"C", 18, 5, 2, 0}});
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        Bytes row = BuildRow(def, {SmallInt(7, order), Text("abc"), Raw({0x00, 0x12, 0x3C}, "1.23", false)}, order);
        // Header: 0, 0, length, 1, 0, fixed length; fixed part: A (2) + its
        // indicator, B's descriptor (4), C (3); then "abc".
        ASSERT_EQ(row.size(), 8u + 10u + 3u);
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1], 0);
        EXPECT_EQ(Get(row, 2, 2, order), 21u);
        EXPECT_EQ(row[4], 1);
        EXPECT_EQ(row[5], 0);
        EXPECT_EQ(Get(row, 6, 2, order), 10u);
        EXPECT_EQ(Get(row, 8, 2, order), 7u);
        EXPECT_EQ(row[10], 0);
        EXPECT_EQ(Get(row, 11, 2, order), 10u); // from the row data, past the fixed part
        EXPECT_EQ(Get(row, 13, 2, order), 3u);
        EXPECT_EQ(Bytes(row.begin() + 15, row.begin() + 18), Bytes({0x00, 0x12, 0x3C}));
        EXPECT_EQ(std::string(row.begin() + 18, row.end()), "abc");

        PageShape shape;
        shape.order = order;
        shape.key1 = 0x01020304;
        shape.key2 = 0x0A0B0C0D;
        shape.key3 = 0x0506;
        shape.firstSlotWord = 9;
        shape.markA = 0x11;
        shape.markB = 0x22;
        shape.leadingSlots = {0xFFFF};
        Bytes page = BuildPage(shape, {row, row});
        EXPECT_EQ(page[0] | page[1] << 8, order == 1 ? 0x0030 : 0x3000);
        EXPECT_EQ(Get(page, 2, 2, order), 0x1FD0u);
        EXPECT_EQ(Get(page, 16, 4, order), 9u);
        EXPECT_EQ(Get(page, 20, 2, order), 0x0506u);
        EXPECT_EQ(page[22], 0);
        EXPECT_EQ(page[23], 0);
        EXPECT_EQ(Get(page, 24, 4, order), 0x01020304u);
        EXPECT_EQ(Get(page, 32, 4, order), 0x0A0B0C0Du);
        EXPECT_EQ(Get(page, 36, 4, order), 0x11u);
        EXPECT_EQ(Get(page, 40, 4, order), 0x22u);
        EXPECT_EQ(Get(page, 48, 2, order), 3u);
        EXPECT_EQ(Get(page, 68, 2, order), 0xFFFFu);
        EXPECT_EQ(Get(page, 70, 2, order), 6u);
        EXPECT_EQ(Get(page, 72, 2, order), 6u + row.size());
        EXPECT_EQ(Bytes(page.begin() + 68 + 6, page.begin() + 68 + 6 + (long)row.size()), row);
    }
}

TEST(Db2Page, TheSignatureDecidesTheByteOrderAndALaterPageMustKeepIt)
{
    CDbTableDef def = People();
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        PageShape shape;
        shape.order = order;
        shape.key1 = 11;
        shape.key2 = 22;
        shape.key3 = 33;
        shape.firstSlotWord = 44;
        Bytes page = BuildPage(shape, PeopleRows(def, 0, 3, order));
        CDb2Extractor probe(nullptr, 0, 8192);
        int k1 = 0, k2 = 0, k3 = 0, first = 0;
        ASSERT_EQ(probe.ParsePageHeader(page.data(), &k1, &k2, &k3, &first), 1);
        EXPECT_EQ(probe.GetByteOrder(), order);
        EXPECT_EQ(k1, 11);
        EXPECT_EQ(k2, 22);
        EXPECT_EQ(k3, 33);
        EXPECT_EQ(first, 44);
        EXPECT_EQ(Rows(probe, page), 3);
        // A page of the other order fails the format test in this one.
        PageShape other = shape;
        other.order = 3 - order;
        Bytes wrong = BuildPage(other, PeopleRows(def, 0, 3, other.order));
        EXPECT_EQ(probe.ParsePageHeader(wrong.data(), &k1, &k2, &k3, &first), 0);
        EXPECT_EQ(probe.CheckPageFormat(wrong.data(), nullptr), 0);
        EXPECT_EQ(Rows(probe, wrong), 0);
        EXPECT_EQ(probe.GetByteOrder(), order);
        // Once the order is known the signature is not looked at.
        Bytes unsigned_ = page;
        unsigned_[0] = unsigned_[1] = 0x77;
        EXPECT_EQ(probe.CheckPageFormat(unsigned_.data(), nullptr), 1);
    }
    // Neither signature, a wrong format word, byte 22 set: refused while the order is unknown.
    PageShape shape;
    Bytes page = BuildPage(shape, PeopleRows(def, 0, 1, 1));
    struct Damage {
        size_t at;
        BYTE value;
    } damages[] = {{0, 0x31}, {1, 0x01}, {2, 0xD1}, {3, 0x8F}, {22, 1}};
    for (const Damage& d : damages) {
        Bytes bad = page;
        bad[d.at] = d.value;
        CDb2Extractor probe(nullptr, 0, 8192);
        EXPECT_EQ(probe.ParsePageHeader(bad.data(), nullptr, nullptr, nullptr, nullptr), 0) << d.at;
        EXPECT_EQ(probe.GetByteOrder(), 0) << d.at;
    }
}

TEST(Db2Page, TheFirstPageMayHaveAnySizeCodeButAttachedPagesNeedOneOfTheFour)
{
    CDbTableDef def = People();
    struct Case {
        WORD code;
        int size;
    } cases[] = {{0x0000, 4096}, {0x1000, 8192}, {0x3000, 16384}, {0x7000, 32768},
                 {0x2000, 0},    {0x4000, 0},    {0x5000, 0},     {0x6000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PageShape shape;
        shape.sizeCode = c.code;
        Bytes page = BuildPage(shape, PeopleRows(def, 0, 2, 1));
        CDb2Extractor first(nullptr, 0, 8192);
        EXPECT_EQ(first.ParsePageHeader(page.data(), nullptr, nullptr, nullptr, nullptr), 1);
        CDb2Extractor probe(nullptr, 1, 8192);
        int reported = -1;
        EXPECT_EQ(probe.CheckPageFormat(page.data(), &reported), c.size ? 1 : 0);
        EXPECT_EQ(reported, c.size);
        EXPECT_EQ(probe.ParsePageHeader(page.data(), nullptr, nullptr, nullptr, nullptr), c.size ? 1 : 0);
        EXPECT_EQ(probe.AttachPage(page.data()), c.size ? 1 : 0);
        // The extractor keeps its own page size whatever the code says.
        EXPECT_EQ(Rows(probe, page), c.size ? 2 : 0);
    }
}

TEST(Db2Page, FirstSlotWordZeroSkipsSlotsZeroToThree)
{
    CDbTableDef def = People();
    for (DWORD word : {0u, 1u, 0x12345678u}) {
        PageShape shape;
        shape.firstSlotWord = word;
        Bytes page = BuildPage(shape, PeopleRows(def, 0, 6, 1));
        CDb2Extractor x(nullptr, "PEOPLE", def.GetColumns(), 3, 3, 0, 8192, "\r\n");
        EXPECT_EQ(Rows(x, page), word == 0 ? 2 : 6) << word;
        ASSERT_EQ(x.AttachPage(page.data()), 1);
        ASSERT_EQ(x.CollectPageRows(), 1);
        ASSERT_EQ(x.NextRecordRow(), 1);
        char text[64];
        ASSERT_EQ(x.GetColumnText(0, text, sizeof text), 1);
        EXPECT_STREQ(text, word == 0 ? "4" : "0");
    }
}

TEST(Db2Page, SectorMarksAdjustTheFirstByteOfEachSector)
{
    // Unmarked bytes: each sector starts with its number.
    auto plain = [](int size) {
        Bytes page((size_t)size, 0);
        for (int s = 0; s < size / 512; ++s)
            page[(size_t)s * 512] = (BYTE)(0x40 + s);
        return page;
    };
    auto header = [](Bytes& page, BYTE kind, DWORD a, DWORD b) {
        page[23] = kind;
        Put(page, 36, a, 4, 1);
        Put(page, 40, b, 4, 1);
    };
    // Kind 2 with both words 0 leaves a 16 KB page as it is.
    Bytes page = plain(16384);
    header(page, 2, 0, 0);
    Bytes before = page;
    RestoreDb2SectorMarks(page.data(), 16384, 1);
    EXPECT_EQ(page, before);
    // Kind 10 with word 0: sectors 1 to n - 1 one less, sector 0 as it was.
    for (int size : {4096, 8192, 16384}) {
        page = plain(size);
        header(page, 10, 0, 0);
        RestoreDb2SectorMarks(page.data(), size, 1);
        EXPECT_EQ(page[0], 0x40) << size;
        for (int s = 1; s < size / 512; ++s)
            EXPECT_EQ(page[(size_t)s * 512], (BYTE)(0x40 + s - 1)) << size << " " << s;
    }
    // Other kinds have no marks.
    page = plain(8192);
    header(page, 7, 0xFFFFFFFF, 0);
    before = page;
    RestoreDb2SectorMarks(page.data(), 8192, 1);
    EXPECT_EQ(page, before);
    // A marked page from the builder comes back as it was built, in both
    // orders and sizes; sectors 32 to 48 of a 32 KB page are never touched.
    CDbTableDef def = People();
    struct Case {
        int size;
        WORD code;
        BYTE kind;
        DWORD a, b;
        int order;
    } cases[] = {{8192, 0x1000, 2, 0x5A5A, 0, 1},        {8192, 0x1000, 10, 0x0F0F, 0, 2},
                 {16384, 0x3000, 10, 0xA5A5A5A5u, 0, 1}, {32768, 0x7000, 2, 0x12345678, 0x7FFF, 2},
                 {32768, 0x7000, 10, 0, 0, 1},           {4096, 0x0000, 2, 0x7, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        PageShape shape;
        shape.pageSize = c.size;
        shape.sizeCode = c.code;
        shape.order = c.order;
        Bytes unmarked = BuildPage(shape, PeopleRows(def, 0, 40, c.order));
        shape.markKind = c.kind;
        shape.markA = c.a;
        shape.markB = c.b;
        Bytes marked = BuildPage(shape, PeopleRows(def, 0, 40, c.order));
        Bytes stored = marked;
        ASSERT_NE(stored, unmarked);
        CDb2Extractor x(nullptr, c.order, c.size);
        ASSERT_EQ(x.AttachPage(marked.data()), 1);
        // The probe works on its own copy: the buffer it was given stays.
        EXPECT_EQ(marked, stored);
        Bytes restored(x.GetCurrentPage(), x.GetCurrentPage() + c.size);
        for (int s = 0; s < c.size / 512; ++s)
            EXPECT_EQ(restored[(size_t)s * 512], unmarked[(size_t)s * 512]) << s;
        EXPECT_EQ(Rows(x, marked), 40);
    }
}

TEST(Db2Row, ARowLengthBelowItsFixedPartGrowsBy256)
{
    CDbTableDef def = People();
    Bytes row = PersonRow(def, 5, 1);
    int fixed = row[6] | row[7] << 8;
    ASSERT_LT(fixed, 256);
    Put(row, 2, (uint64_t)(fixed - 3), 2, 1);
    PageShape shape;
    Bytes page = BuildPage(shape, {row});
    CDb2Extractor x(nullptr, "PEOPLE", def.GetColumns(), 3, 3, 1, 8192, "\r\n");
    ASSERT_EQ(x.AttachPage(page.data()), 1);
    ASSERT_EQ(x.CollectPageRows(), 1);
    ASSERT_EQ(x.NextRecordRow(), 1);
    EXPECT_EQ(x.GetRowLength(), fixed - 3 + 256);
    EXPECT_EQ(x.GetFixedLength(), fixed);
    char text[64];
    EXPECT_EQ(x.GetColumnText(1, text, sizeof text), 1);
    EXPECT_STREQ(text, "person 5");
}

TEST(Db2Page, ASlotCountAtTheRowOffsetListsCapacityIsRefused)
{
    testdb::DbBench bench;
    CDbTableDef def = People();
    CDb2Extractor sizing(nullptr, 1, 8192);
    int capacity = sizing.GetRowOffsetCapacity();
    ASSERT_EQ(capacity, (8192 - 68) / 10);
    for (int count : {capacity - 1, capacity}) {
        PageShape shape;
        shape.key3 = (WORD)count;
        shape.leadingSlots.assign((size_t)(count - 3), 0xFFFF);
        Bytes page = BuildPage(shape, PeopleRows(def, 0, 3, 1));
        ASSERT_EQ(page[48] | page[49] << 8, count);
        PlaceDb2Page(bench, shape, page, count == capacity ? 64 : 16, 3);
    }
    bench.MakeRecords();
    for (int i = 0; i < 2; ++i) {
        CDb2Extractor x(&bench.Volume(), "PEOPLE", def.GetColumns(), 3, 3, 0, 8192, "\r\n");
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(i), nullptr, nullptr, DB_OUTPUT_SQLLOADER));
        char text[64];
        bool read = x.SeekRecord(2) && x.GetColumnText(1, text, sizeof text);
        EXPECT_EQ(read, i == 0) << i;
        if (read) {
            EXPECT_STREQ(text, "person 2");
        }
    }
}

TEST(Db2Page, SlotsRowsAndValuesOutsideTheRowAreaAreNotRead)
{
    CDbTableDef def = People();
    PageShape shape;
    Bytes good = PersonRow(def, 1, 1);
    // Slot offsets: inside the slot table, empty, at the area's end (the
    // walk stops there), and a valid row after it that is not reached.
    shape.leadingSlots = {2, 0xFFFF};
    Bytes page = BuildPage(shape, {good, good});
    CDb2Extractor x(nullptr, "PEOPLE", def.GetColumns(), 3, 3, 1, 8192, "\r\n");
    EXPECT_EQ(Rows(x, page), 2);
    Put(page, 68 + 4, 8192 - 68 - 8, 2, 1);
    EXPECT_EQ(Rows(x, page), 0);
    // A slot count far beyond the page: only entries inside the row area
    // are read, and every offset then lies inside the claimed slot table.
    page = BuildPage(shape, {good, good});
    Put(page, 48, 0xFFFE, 2, 1);
    EXPECT_EQ(Rows(x, page), 0);
    // A row that fails the row test (byte 4 not 1, byte 1 or 5 above 1) is no row.
    for (size_t at : {4u, 1u, 5u}) {
        Bytes bad = good;
        bad[at] = 2;
        EXPECT_EQ(Rows(x, BuildPage(PageShape(), {bad, good})), 1) << at;
    }
    // A descriptor whose value would end outside the row area fails the column.
    Bytes far = good;
    Put(far, 8 + 4, 8000, 2, 1);
    Bytes last = BuildPage(PageShape(), {good});
    size_t at = 8192 - far.size() - 16;
    Put(last, 68 + 0, at - 68, 2, 1);
    std::memcpy(last.data() + at, far.data(), far.size());
    ASSERT_EQ(x.AttachPage(last.data()), 1);
    ASSERT_EQ(x.CollectPageRows(), 1);
    ASSERT_EQ(x.NextRecordRow(), 1);
    char text[64];
    EXPECT_EQ(x.GetColumnText(0, text, sizeof text), 1);
    EXPECT_EQ(x.GetColumnText(1, text, sizeof text), 0);
    // A fixed part running past the page end: the columns stop there.
    Bytes tail = BuildPage(PageShape(), {good});
    Put(tail, 68, 8192 - 68 - 10, 2, 1);
    std::memcpy(tail.data() + 8192 - 10, good.data(), 10);
    ASSERT_EQ(x.AttachPage(tail.data()), 1);
    ASSERT_EQ(x.CollectPageRows(), 1);
    ASSERT_EQ(x.NextRecordRow(), 1);
    EXPECT_EQ(x.GetColumnText(1, text, sizeof text), 0);
    EXPECT_EQ(x.GetColumnText(2, text, sizeof text), 0);
}

TEST(Db2Extractor, RecordsOfAFoundObjectAcrossPagesInEitherOrder)
{
    CDbTableDef def = People();
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench;
        PageShape shape;
        shape.order = order;
        shape.key1 = 9;
        shape.key2 = 4;
        shape.key3 = 2;
        int id = 0;
        // Pages of 100, 70 and 55 rows at scattered sectors, over two 128 KB blocks.
        for (auto [sector, count] : std::vector<std::pair<int, int>>{{33, 100}, {97, 70}, {301, 55}}) {
            Bytes page = BuildPage(shape, PeopleRows(def, id, count, order));
            PlaceDb2Page(bench, shape, page, (ULONGLONG)sector, (WORD)count);
            id += count;
        }
        bench.MakeRecords();
        CDb2Extractor x(&bench.Volume(), "PEOPLE", def.GetColumns(), 3, 3, 0, 8192, "\r\n");
        ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_SQLLOADER));
        ASSERT_EQ(x.GetRecordCount(), 225u);
        char text[64];
        for (int r : {0, 1, 99, 100, 169, 170, 224, 5, 150}) {
            ASSERT_EQ(x.SeekRecord((ULONGLONG)r), 1) << r;
            ASSERT_EQ(x.GetColumnText(0, text, sizeof text), 1);
            EXPECT_EQ(std::string(text), std::to_string(r));
            ASSERT_EQ(x.GetColumnText(1, text, sizeof text), 1);
            EXPECT_EQ(std::string(text), "person " + std::to_string(r));
            ASSERT_EQ(x.GetColumnText(2, text, sizeof text), 1);
            std::string code = "C" + std::to_string(r);
            EXPECT_EQ(std::string(text), code + std::string(4 - code.size(), ' '));
        }
        // Sequentially, every record once.
        ASSERT_EQ(x.SeekRecord(0), 1);
        int seen = 1;
        while (x.MoveNext())
            ++seen;
        EXPECT_EQ(seen, 225);
    }
}
