// The Sybase catalogue over databases made by the project's own page
// builder (no Sybase data file exists here): every version family, both
// byte orders, several page sizes and base offsets; the page table, the
// type maps and the geometry detector.
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/sybase/SybaseCatalog.h"
#include "database/sybase/SybaseExtractor.h"
#include "database/sybase/test/SybaseDatabaseImage.h"
#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace sybpage;

namespace {

// A document over a volume holding the image; the catalogue read with the
// given server version.
struct CatalogRun {
    // The volume gets the image's size rounded up to whole 512-byte sectors plus 8 spare ones:
    // 2049 bytes would give 5 + 8 = 13 sectors.
    explicit CatalogRun(const SybaseDatabase& db, const DatabaseOptions& o)
        : bench((db.Image().size() + 511) / 512 + 8)
    {
        Bytes image = db.Image();
        std::memcpy(bench.Volume().m_data.data(), image.data(), image.size());
        // Page size and base offset are kept outside the document and have to be set before a
        // read, because an extractor copies the base offset when it is built. The byte order goes
        // in through the document.
        SetDbPageSize((ULONGLONG)o.pageSize, 512);
        SetSybaseBaseOffset(o.base);
        bench.Doc().m_dbScanByteOrder = (DWORD)o.order;
    }
    // The base offset and the table list outlive the run; values left behind would carry over into
    // the next test.
    ~CatalogRun()
    {
        SetSybaseBaseOffset(0);
        GetDbTableList().RemoveAll();
    }
    int Read(int version) { return ScanSybaseCatalogVersion(bench.Doc(), &bench.Volume(), version); }
    testdb::DbBench bench;
};

// Null when the list has no table of that name. The pointer belongs to the list, so it ends with
// RemoveAll or a rebuild.
const CDbTableDef* Def(const char* name)
{
    int i = GetDbTableList().FindByName(name);
    return i < 0 ? nullptr : GetDbTableList().GetAt(i);
}

} // namespace

TEST(SybaseCatalog, RebuildsDefinitionsForEveryFamily)
{
    // The nonzero bases are whole sectors but not multiples of their page size, so a read that
    // left the base out would start inside a page and fail: 1536 with 2048-byte pages, 3584 with
    // 4096.
    struct Shape {
        int version, order, pageSize;
        uint64_t base;
    } shapes[] = {{0, 1, 2048, 0}, {0, 2, 2048, 1536}, {1, 1, 4096, 512}, {2, 1, 2048, 0}, {2, 2, 8192, 2048},
                  {3, 1, 2048, 0}, {3, 2, 4096, 3584}, {3, 1, 16384, 512}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << "version " << s.version << " order " << s.order << " page " << s.pageSize
                                        << " base " << s.base);
        DatabaseOptions o;
        o.version = s.version;
        o.order = s.order;
        o.pageSize = s.pageSize;
        o.base = s.base;
        SybaseDatabase db(o);
        CatalogRun run(db, o);
        // Has to stop the test on failure, since the checks below look at the list this call
        // builds.
        ASSERT_EQ(run.Read(s.version), 1);
        EXPECT_EQ(run.bench.Doc().m_dbEngineVersion, (DWORD)s.version);
        for (const UserTable& t : db.Tables()) {
            SCOPED_TRACE(t.name);
            const CDbTableDef* def = Def(t.name.c_str());
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->objectId, t.id);
            // Value 1 holds the table's first page, value 5 its minimum row length and value 9 its
            // page count.
            EXPECT_EQ(def->engineValue1, (int)t.pages[0]);
            EXPECT_EQ(def->engineValue5, t.minLen);
            EXPECT_EQ(def->engineValue9, (int)t.pages.size());
            EXPECT_EQ(def->catalogRows, (ULONGLONG)t.rows);
            // Must end the test on a mismatch: the loop counts by the definition's columns and
            // uses the same index on the builder's.
            ASSERT_EQ(def->GetColumnCount(), (int)t.columns.size());
            for (int c = 0; c < def->GetColumnCount(); ++c) {
                const CDbColumnDef* col = def->GetColumn(c);
                EXPECT_STREQ(col->name, t.columns[(size_t)c].name.c_str());
                // layoutB is the column's place in the row and layoutA the low 16 bits of the
                // object id, so id 65546 would give 10. A nonzero layoutA in the first column
                // makes the extractor use these places and not work out its own.
                EXPECT_EQ(col->layoutB, t.columns[(size_t)c].offset);
                EXPECT_EQ(col->layoutA, (short)(t.id & 0xFFFF));
            }
        }
        // Views and procedures between the tables hide nothing and are no tables.
        EXPECT_EQ(Def("V_CUSTOMERS"), nullptr);
        EXPECT_EQ(Def("P_DOCS"), nullptr);
        // The second sysobjects chain is read too.
        ASSERT_NE(Def("NOINDEX"), nullptr);
        // Only sysindexes rows of index 2: no first page, no page count.
        EXPECT_EQ(Def("NOINDEX")->engineValue1, 0);
        EXPECT_EQ(Def("NOINDEX")->engineValue9, 0);
        // Column rows of table 2^24 + 10 belong to table 10.
        ASSERT_EQ(Def("SMALL")->GetColumnCount(), 3);
        // A user type without a code takes the storage type's.
        EXPECT_EQ(Def("SMALL")->GetColumn(2)->typeCode, 11);
        // Types of the user types, numeric sizes by precision.
        const CDbTableDef* customers = Def("CUSTOMERS");
        // Expected codes in the order of the table's columns.
        const int types[] = {11, 1, 26, 24, 10, 9, 3, 3};
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(customers->GetColumn(c)->typeCode, types[c]) << c;
        EXPECT_EQ(Def("DOCS")->GetColumn(1)->typeCode, 19);
        EXPECT_EQ(Def("DOCS")->GetColumn(1)->length, 10);
        EXPECT_EQ(Def("DOCS")->GetColumn(1)->scale, 2);
        EXPECT_EQ(Def("DOCS")->GetColumn(2)->typeCode, 35);
        EXPECT_EQ(Def("DOCS")->GetColumn(3)->typeCode, 34);
        // The column with offset 0 is left out.
        EXPECT_EQ(customers->FindColumn("GHOST"), -1);
    }
}

TEST(SybaseCatalog, VersionTwoListsReadTwoByteColumnIds)
{
    DatabaseOptions o;
    o.version = 2;
    SybaseDatabase db(o);
    CatalogRun run(db, o);
    ASSERT_EQ(run.Read(2), 1);
    EXPECT_EQ(Def("CUSTOMERS")->GetColumnCount(), 8);
    EXPECT_EQ(Def("CUSTOMERS")->GetColumn(1)->length, 10);
    // The lists of versions 0 and 1 take colid and length from other offsets.
    CatalogRun again(db, o);
    // This read may fail or give a wrong table; either is accepted. A failed read leaves the list
    // alone, so what Def finds then says nothing about this read, and a result of 0 is enough by
    // itself.
    int read = again.Read(0);
    const CDbTableDef* customers = Def("CUSTOMERS");
    EXPECT_TRUE(read == 0 || !customers || customers->GetColumnCount() != 8 ||
                customers->GetColumn(1)->length != 10);
}

TEST(SybaseCatalog, FailureLeavesTheListAsItWas)
{
    DatabaseOptions o;
    // Both options are needed: without the second chain, no other sysobjects page can stand in for
    // the one at page 0.
    o.sysobjectsAtPageZero = true;
    o.secondSysobjectsChain = false;
    SybaseDatabase db(o);
    CatalogRun run(db, o);
    // An entry that must survive the failed read. The list takes ownership, hence the release.
    auto kept = std::make_unique<CDbTableDef>();
    std::strcpy(kept->name, "MINE");
    GetDbTableList().Add(kept.release());
    // Starting from -1 shows that the 0 found below was written by the call.
    int objects = -1, indexes = -1, columns = -1;
    // A sysobjects chain starting at page 0 counts as not found.
    EXPECT_EQ(FindSybaseCatalogPages(run.bench.Doc(), &run.bench.Volume(), &objects, &indexes, &columns), 0);
    EXPECT_EQ(objects, 0);
    EXPECT_GT(indexes, 0);
    EXPECT_EQ(run.Read(0), 0);
    // A count of 1 shows that nothing was added before the read gave up.
    ASSERT_EQ(GetDbTableList().GetCount(), 1);
    EXPECT_STREQ(GetDbTableList().GetAt(0)->name, "MINE");
}

TEST(SybaseCatalog, PageTableAndTypeMaps)
{
    DatabaseOptions o;
    SybaseDatabase db(o);
    CatalogRun run(db, o);
    int objects = 0, indexes = 0, columns = 0;
    // Fills the page table that the find and release calls below work on, so it has to come first.
    ASSERT_EQ(FindSybaseCatalogPages(run.bench.Doc(), &run.bench.Volume(), &objects, &indexes, &columns), 1);
    EXPECT_EQ(objects, 1);
    // Two chains of sysobjects pages among the first 128 pages.
    EXPECT_EQ(FindNextCatalogPage(1), 1);
    // A released page is passed over by the next search, which is how the second chain is reached;
    // once that is released too, the search answers -1.
    ReleaseCatalogPage(1);
    EXPECT_TRUE(IsCatalogPageReleased(1));
    int second = FindNextCatalogPage(1);
    EXPECT_GT(second, 1);
    ReleaseCatalogPage((DWORD)second);
    EXPECT_EQ(FindNextCatalogPage(1), -1);
    EXPECT_EQ(FindNextCatalogPage(3), columns);
    // Page 500 lies outside the 128-page table; releasing it must do no harm, and it counts as
    // released.
    ReleaseCatalogPage(500);
    EXPECT_TRUE(IsCatalogPageReleased(500));
    struct Map {
        int user, code;
    } users[] = {{1, 1},   {2, 3},   {3, 47},  {4, 38},  {5, 9},   {6, 10},  {7, 11},  {8, 14},
                 {10, 19}, {11, 26}, {12, 24}, {16, 31}, {18, 39}, {19, 35}, {20, 34}, {21, 25},
                 {22, 23}, {23, 16}, {24, 32}, {25, 33}, {26, 18}, {80, 22}, {9, 0},   {100, 0}};
    // Types without a code give 0, as 9 and 100 do.
    for (const Map& m : users)
        EXPECT_EQ(MapSybaseUserType(m.user), m.code) << m.user;
    // The same struct serves again, with user now holding the storage type.
    Map storage[] = {{0x22, 34}, {0x23, 35}, {0x25, 38}, {0x27, 3},  {0x2D, 47}, {0x2F, 1},  {0x30, 9},
                     {0x32, 31}, {0x34, 10}, {0x37, 18}, {0x38, 11}, {0x3A, 23}, {0x3B, 16}, {0x3C, 26},
                     {0x3D, 24}, {0x3E, 14}, {0x3F, 19}, {0x7A, 25}, {0x26, 0},  {0, 0}};
    for (const Map& m : storage)
        EXPECT_EQ(MapSybaseStorageType(m.user), m.code) << m.user;
}

TEST(SybaseGeometry, DetectsBuiltVolumePrefixes)
{
    // The bases reach up to 399360, which is sector 780 and still inside the 512 KB the detector
    // looks at.
    struct Shape {
        int version, order, pageSize;
        uint64_t base;
    } shapes[] = {{0, 1, 2048, 0},     {0, 2, 2048, 512},    {2, 1, 4096, 3584},  {3, 1, 2048, 0},
                  {3, 2, 4096, 1024},  {3, 1, 8192, 8192},   {3, 2, 16384, 512},  {0, 1, 16384, 100352},
                  {2, 2, 8192, 65536}, {3, 1, 2048, 399360}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.version << "/" << s.order << "/" << s.pageSize << "/" << s.base);
        DatabaseOptions o;
        o.version = s.version;
        o.order = s.order;
        o.pageSize = s.pageSize;
        o.base = s.base;
        SybaseDatabase db(o);
        testdb::DbBench bench(db.Image().size() / 512 + 8);
        Bytes image = db.Image();
        std::memcpy(bench.Volume().m_data.data(), image.data(), image.size());
        // Page size, byte order and base are not set anywhere here, so the detector has to get
        // them from the volume alone.
        SybaseGeometry g;
        ASSERT_EQ(DetectSybaseGeometry(&bench.Volume(), &g), 1);
        EXPECT_EQ(g.pageSize, s.pageSize);
        EXPECT_EQ(g.byteOrder, s.order);
        EXPECT_EQ(g.baseOffset, s.base);
        // The detector tells layouts apart, not exact versions: 0 and 2 both come back as 2, and 3
        // as 3.
        EXPECT_EQ(g.version, s.version > 2 ? 3 : 2);
    }
    // Random data holds no geometry.
    std::mt19937 rng(3);
    // The fixed seed gives the same bytes on each run, while the rounds draw on from one generator
    // and so get different volumes. 2048 sectors are 1 MB, more than the detector's range.
    for (int round = 0; round < 4; ++round) {
        testdb::DbBench bench(2048);
        for (BYTE& b : bench.Volume().m_data)
            b = (BYTE)rng();
        SybaseGeometry g;
        EXPECT_EQ(DetectSybaseGeometry(&bench.Volume(), &g), 0) << round;
    }
}
