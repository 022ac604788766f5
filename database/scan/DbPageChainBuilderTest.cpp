// The page-chain builder over page entries as the scans collect them, IAM
// pages laid out in a volume in memory, and dbprobe's --chains over the
// built SQL Server and Sybase databases (made by the project's own page
// builders: no data file of either engine exists here).
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/scan/DbPageChainBuilder.h"
#include "database/scan/test/DbProbeRun.h"
#include "database/sqlserver/test/SqlServerDatabaseImage.h"
#include "database/sybase/test/SybaseDatabaseImage.h"
#include "database/test/DbTestBench.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Link {
    int page, next, previous, rows;
};

// One object's entries in the order given (disk sector = 100 × position).
struct Entries {
    explicit Entries(const std::vector<Link>& links, int objectId = 77)
    {
        for (size_t i = 0; i < links.size(); ++i)
            chained.AddPage(100 * (i + 1), objectId, 0, links[i].page, links[i].next, links[i].previous,
                            (WORD)links[i].rows, 3);
        object = chained.GetAt(0);
        pointers.reset(object->entries.GetEntryPointers());
        count = (int)links.size();
        SortPageEntries(pointers.get(), count);
    }
    DbPageEntry** get() { return pointers.get(); }
    int Index(int page) { return FindPageEntry(pointers.get(), count, (DWORD)page); }
    CDbChainedObjectArray chained;
    CDbChainedObject* object = nullptr;
    std::unique_ptr<DbPageEntry*[]> pointers;
    int count = 0;
};

class ChainBuilder : public ::testing::Test {
protected:
    void SetUp() override { GetDbTableList().RemoveAll(); }
    void TearDown() override { GetDbTableList().RemoveAll(); }
    CDbTableDef* AddDef(int objectId, ULONGLONG rows, int firstPage = 0)
    {
        auto def = std::make_unique<CDbTableDef>();
        std::snprintf(def->name, sizeof def->name, "T%d", objectId);
        def->objectId = objectId;
        def->catalogRows = rows;
        def->engineValue1 = firstPage;
        CDbTableDef* raw = def.get();
        GetDbTableList().Add(def.release());
        return raw;
    }
    testdb::DbBench bench{4096};
};

} // namespace

TEST_F(ChainBuilder, ChainsNeedLinksBothWays)
{
    // 5 -> 6 -> 7, but 7 says its previous page is 9: the chain ends at 6.
    Entries e({{7, 0, 9, 4}, {5, 6, 0, 1}, {6, 7, 5, 2}});
    CDbPageChainBuilder b(DB_ENGINE_SYBASE, &bench.Volume());
    ULONGLONG rows = 0;
    EXPECT_EQ(b.SumChainRows(e.get(), e.count, e.Index(5), &rows), 0);
    ASSERT_EQ(b.AddChainAsObject(*e.object, e.get(), e.count, e.Index(5)), 1);
    CDbObjectPages* o = GetDbDeletedObjects().Find(77, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->rowCount, 3u);
    EXPECT_EQ(o->chainFirstPage, 5);
    EXPECT_EQ(o->chainLastPage, 6);
    EXPECT_EQ(o->chainNextOfLast, 7);
    EXPECT_EQ(b.GetPagesPlaced(), 2u);
    // A clean chain sums its rows.
    Entries clean({{7, 0, 6, 4}, {5, 6, 0, 1}, {6, 7, 5, 2}});
    EXPECT_EQ(b.SumChainRows(clean.get(), clean.count, clean.Index(5), &rows), 1);
    EXPECT_EQ(rows, 7u);
    EXPECT_EQ(b.SumChainRows(clean.get(), clean.count, clean.Index(6), &rows), 0) << "not a head";
}

TEST_F(ChainBuilder, TwoPagesWithOnePageId)
{
    // Two entries of page 8: only the one linking back to 3 follows 3.
    Entries e({{3, 8, 0, 1}, {8, 0, 40, 5}, {8, 0, 3, 2}});
    CDbPageChainBuilder b(DB_ENGINE_SYBASE, &bench.Volume());
    ULONGLONG rows = 0;
    ASSERT_EQ(b.SumChainRows(e.get(), e.count, e.Index(3), &rows), 1);
    EXPECT_EQ(rows, 3u);
    EXPECT_TRUE(HasRepeatedPageIds(e.get(), e.count));
    Entries distinct({{3, 8, 0, 1}, {8, 0, 3, 2}, {9, 0, 0, 2}});
    EXPECT_FALSE(HasRepeatedPageIds(distinct.get(), distinct.count));
}

TEST_F(ChainBuilder, CyclesWithoutAHeadAreNeverSummed)
{
    Entries e({{1, 2, 3, 1}, {2, 3, 1, 1}, {3, 1, 2, 1}});
    CDbPageChainBuilder b(DB_ENGINE_SYBASE, &bench.Volume());
    ULONGLONG rows = 0;
    for (int page : {1, 2, 3}) {
        EXPECT_EQ(b.SumChainRows(e.get(), e.count, e.Index(page), &rows), 0);
        EXPECT_EQ(FindChainHead(e.get(), e.count, e.Index(page)), e.Index(page));
    }
    // Objects are still made of them, each page once.
    ASSERT_TRUE(b.AddChainedObjects(e.chained));
    EXPECT_EQ(b.GetPagesPlaced(), 3u);
    // Random link tables end.
    std::mt19937 rng(173);
    for (int round = 0; round < 50; ++round) {
        std::vector<Link> links;
        for (int i = 0; i < 60; ++i)
            links.push_back({(int)(rng() % 40), (int)(rng() % 41), (int)(rng() % 41), (int)(rng() % 5)});
        Entries r(links, 900 + round);
        CDbPageChainBuilder any(DB_ENGINE_SQLSERVER, &bench.Volume());
        ASSERT_TRUE(any.AddChainedObjects(r.chained));
        EXPECT_EQ(any.GetPagesPlaced(), 60u);
    }
}

TEST_F(ChainBuilder, WhereChainsGo)
{
    struct Case {
        const char* what;
        int engine;
        bool definition;
        bool firstPage;
        bool normal;
        int objects; // in the target collection after two single pages
    } cases[] = {
        {"single page, no definition, Sybase", DB_ENGINE_SYBASE, false, false, false, 2},
        {"single page, no definition, SQL Server: merged", DB_ENGINE_SQLSERVER, false, false, false, 1},
        {"the definition's first page", DB_ENGINE_SYBASE, true, true, true, 2},
        {"matched definition", DB_ENGINE_SYBASE, true, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetDbNormalObjects().RemoveAll();
        GetDbDeletedObjects().RemoveAll();
        GetDbTableList().RemoveAll();
        Entries e({{11, 0, 0, 3}, {12, 0, 0, 4}});
        CDbTableDef* def = c.definition ? AddDef(77, 100, c.firstPage ? 11 : 0) : nullptr;
        CDbPageChainBuilder b(c.engine, &bench.Volume());
        if (def && !c.firstPage)
            EXPECT_EQ(b.MatchChainsToTable(*e.object, e.get(), e.count), 1);
        ASSERT_EQ(b.AddChainAsObject(*e.object, e.get(), e.count, e.Index(11)), 1);
        if (def && c.firstPage)
            def->engineValue1 = 12;
        ASSERT_EQ(b.AddChainAsObject(*e.object, e.get(), e.count, e.Index(12)), 1);
        CDbObjectPagesArray& target = c.normal ? GetDbNormalObjects() : GetDbDeletedObjects();
        EXPECT_EQ(target.GetCount(), c.objects);
        EXPECT_EQ((c.normal ? GetDbDeletedObjects() : GetDbNormalObjects()).GetCount(), 0);
    }
    GetDbNormalObjects().RemoveAll();
    GetDbDeletedObjects().RemoveAll();
}

TEST_F(ChainBuilder, IamSinglePagesCheckChains)
{
    SetDbPageSize(8192, 512);
    // The table's first IAM page at page 20.
    std::vector<BYTE>& data = bench.Volume().m_data;
    auto iam = [&](int count, std::vector<DWORD> singles) {
        BYTE* p = data.data() + 20 * 8192;
        std::memset(p, 0, 8192);
        p[0] = 1;
        p[1] = 10;
        p[14] = 90;
        p[22] = 2;
        p[24] = 77;
        p[98] = 94;
        for (size_t i = 0; i < singles.size(); ++i)
            std::memcpy(p + 142 + 6 * i, &singles[i], 4);
        return count;
    };
    struct Case {
        int count;
        bool checked;
    } cases[] = {{1, false}, {2, true}, {8, true}, {9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        GetDbTableList().RemoveAll();
        CDbTableDef* def = AddDef(77, 10);
        def->catalogPage = 20;
        def->engineValue9 = iam(c.count, {30, 40});
        Entries e({{30, 31, 0, 2}, {31, 0, 30, 3}, {40, 0, 0, 4}, {50, 0, 0, 1}});
        CDbPageChainBuilder b(DB_ENGINE_SQLSERVER, &bench.Volume());
        EXPECT_EQ(b.CheckIamChains(def, *e.object, e.get(), e.count), c.checked ? 1 : 0);
        if (c.checked) {
            EXPECT_EQ(def->engineValue9, 2);
            EXPECT_TRUE(b.IsIamSinglePage(def, 40));
            EXPECT_FALSE(b.IsIamSinglePage(def, 50));
        }
    }
    // More rows along the single pages' chains than the table holds.
    GetDbTableList().RemoveAll();
    CDbTableDef* def = AddDef(77, 5);
    def->catalogPage = 20;
    def->engineValue9 = iam(2, {30, 40});
    Entries e({{30, 31, 0, 2}, {31, 0, 30, 3}, {40, 0, 0, 4}});
    CDbPageChainBuilder b(DB_ENGINE_SQLSERVER, &bench.Volume());
    EXPECT_EQ(b.CheckIamChains(def, *e.object, e.get(), e.count), 0);
    // Sybase has no IAM pages.
    CDbPageChainBuilder s(DB_ENGINE_SYBASE, &bench.Volume());
    def->catalogRows = 100;
    EXPECT_EQ(s.CheckIamChains(def, *e.object, e.get(), e.count), 0);
}

TEST(ChainBuilderProbe, ChainsGiveTheRecordsOfTheFoundOrder)
{
    using namespace dbprobe;
    TempDir dir;
    sqlpage::SqlDatabase sql;
    std::string mdf = dir.File("sql.mdf");
    ASSERT_TRUE(WriteBytes(mdf, sql.Image()));
    std::map<int, Found> found = Objects(RunProbe(kDbprobe + " scan --chains " + mdf + " 4"));
    for (const sqlpage::UserTable& t : sql.Tables()) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(found.count((int)t.objectId));
        EXPECT_EQ(found[(int)t.objectId].rows, t.rows);
        EXPECT_EQ(RunProbe(kDbprobe + " rows --chains " + mdf + " 4 " + found[(int)t.objectId].name), sql.Csv(t));
    }
    sybpage::DatabaseOptions options;
    options.version = 3;
    options.base = 2048;
    sybpage::SybaseDatabase syb(options);
    std::string db = dir.File("syb.db");
    ASSERT_TRUE(WriteBytes(db, syb.Image()));
    found = Objects(RunProbe(kDbprobe + " scan --chains " + db + " 3"));
    for (const sybpage::UserTable& t : syb.Tables()) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(found.count(t.id));
        EXPECT_EQ(found[t.id].rows, t.rows);
        EXPECT_EQ(RunProbe(kDbprobe + " rows --chains " + db + " 3 " + found[t.id].name), syb.Csv(t));
    }
}
