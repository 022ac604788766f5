// The catalogue over built database files: version detection, the system
// tables' rows into definitions, and the document's list kept on failure.
#include "database/sqlserver/SqlServerCatalog.h"

#include "database/DatabaseCore.h"
#include "database/sqlserver/test/SqlServerAllocUnitDatabase.h"
#include "database/sqlserver/test/SqlServerDatabaseImage.h"
#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace sqlpage;

namespace {

// A document over a volume holding the image from sector 0.
struct CatalogBench {
    explicit CatalogBench(const Bytes& image) : bench(image.size() / 512 + 64)
    {
        std::fill(bench.Volume().m_data.begin(), bench.Volume().m_data.end(), 0);
        std::memcpy(bench.Volume().m_data.data(), image.data(), image.size());
        GetDbTableList().RemoveAll();
    }
    int Scan() { return ScanSqlServerCatalog(bench.Doc(), &bench.Volume()); }
    const CDbTableDef* Def(const char* name)
    {
        int i = GetDbTableList().FindByName(name);
        return i < 0 ? nullptr : GetDbTableList().GetAt(i);
    }
    testdb::DbBench bench;
};

} // namespace

TEST(SqlServerCatalog, VersionFromTheFirstPages)
{
    struct Case {
        bool v2000;
        int version;
        int syscolumns;
    } cases[] = {{false, 700, 19}, {true, 2000, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SqlDatabaseOptions options;
        options.v2000 = c.v2000;
        SqlDatabase db(options);
        CatalogBench b(db.Image());
        SqlCatalogPages pages;
        EXPECT_EQ(LocateSqlServerCatalogPages(&b.bench.Volume(), &pages), 1);
        EXPECT_EQ(pages.version, c.version);
        EXPECT_EQ(pages.firstIndex[0], 10u);
        EXPECT_EQ(pages.firstData[2], 13u);
        EXPECT_EQ(FindCatalogPageMark(3), 13);
        EXPECT_FALSE(IsCatalogPageUnmarked(14));
        ClearCatalogPageMark(14);
        EXPECT_TRUE(IsCatalogPageUnmarked(14));
        ASSERT_EQ(b.Scan(), 1);
        EXPECT_EQ(b.bench.Doc().m_dbEngineVersion, (DWORD)c.version);
        EXPECT_EQ((int)GetSqlCatalogColumns(c.v2000 ? SQL_LIST_SYSCOLUMNS2000 : SQL_LIST_SYSCOLUMNS70).size(),
                  c.syscolumns);
        ASSERT_NE(b.Def("ORDERS"), nullptr);
    }
    // A data page of object 5 or 7 among the first pages: 2005.
    for (uint32_t id : {5u, 7u}) {
        SqlDatabase db;
        Page p;
        p.objectId = id;
        p.number = 20;
        db.File().Set(20, BuildPage(p));
        CatalogBench b(db.Image());
        int version = 0;
        EXPECT_EQ(DetectSqlServer2005(&b.bench.Volume(), &version), 1) << id;
        EXPECT_EQ(version, 2005);
    }
}

TEST(SqlServerCatalog, RowsBecomeDefinitions)
{
    SqlDatabaseOptions options;
    options.customerRowCount = 1ull << 40;
    options.clusteredOrders = true;
    SqlDatabase db(options);
    CatalogBench b(db.Image());
    ASSERT_EQ(b.Scan(), 1);
    CDbTableList& list = GetDbTableList();
    // User and system tables only, each once, sorted by name.
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetAt(0)->name, "CUSTOMERS");
    EXPECT_STREQ(list.GetAt(1)->name, "DOCS");
    EXPECT_STREQ(list.GetAt(2)->name, "ORDERS");
    EXPECT_EQ(list.m_engineType, DB_ENGINE_SQLSERVER);
    const CDbTableDef* customers = b.Def("CUSTOMERS");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->objectId, 101);
    EXPECT_EQ(customers->objectId2, 101);
    EXPECT_EQ(customers->engineValue1, 32);
    EXPECT_EQ(customers->engineValue2, 32u);
    EXPECT_EQ(customers->catalogRows, 2147483647u);
    // Pointers keep their file number in the high 32 bits.
    EXPECT_EQ(customers->catalogPage, 30u | (1ull << 32));
    EXPECT_EQ(customers->engineValue9, 8);
    EXPECT_EQ(customers->engineValue5, 20);
    EXPECT_EQ(customers->engineValue7, 0);
    // Columns in column-id order with the catalogue's layout; the row
    // without a row offset is left out.
    ASSERT_EQ(customers->GetColumnCount(), 5);
    struct Expected {
        const char* name;
        int type, length, scale, nullable;
        short a, b;
    } columns[] = {{"ID", 11, 10, 0, 0, 1, 4},       {"NAME", 3, 40, 0, 1, 2, -1}, {"CITY", 1, 10, 0, 1, 3, 8},
                   {"BALANCE", 26, 19, 0, 1, 4, 18}, {"JOINED", 24, 23, 0, 1, 5, 26}};
    for (int i = 0; i < 5; ++i) {
        const CDbColumnDef* c = customers->GetColumn(i);
        SCOPED_TRACE(columns[i].name);
        EXPECT_STREQ(c->name, columns[i].name);
        EXPECT_EQ(c->typeCode, columns[i].type);
        EXPECT_EQ(c->length, columns[i].length);
        EXPECT_EQ(c->nullable, columns[i].nullable);
        EXPECT_EQ(c->layoutA, columns[i].a);
        EXPECT_EQ(c->layoutB, columns[i].b);
    }
    EXPECT_EQ(b.Def("ORDERS")->GetColumn(2)->scale, 2);
    // The clustered index row sets the root; the nonclustered row after it is ignored.
    const CDbTableDef* orders = b.Def("ORDERS");
    EXPECT_EQ(orders->engineValue7, 1);
    EXPECT_EQ(orders->engineValue3, 62);
    EXPECT_EQ(orders->engineValue4, 1);
    EXPECT_EQ(orders->engineValue6, 0);
}

TEST(SqlServerCatalog, BothPassesListATableOnce)
{
    SqlDatabase db;
    CatalogBench b(db.Image());
    // The scan's found objects of the system tables give the second pass.
    GetDbNormalObjects().AddPage(9 * 16, 1, 0, 9, 6, 0, 11);
    GetDbNormalObjects().AddPage(11 * 16, 2, 0, 11, 3, 0, 26);
    GetDbNormalObjects().AddPage(13 * 16, 3, 0, 13, 7, 0, 21);
    GetDbNormalObjects().AddPage(14 * 16, 3, 0, 14, 7, 0, 21);
    ASSERT_EQ(b.Scan(), 1);
    EXPECT_EQ(GetDbTableList().GetCount(), 3);
    EXPECT_EQ(b.Def("DOCS")->GetColumnCount(), 3);
    EXPECT_EQ(b.Def("CUSTOMERS")->GetColumnCount(), 5);
}

TEST(SqlServerCatalog, AFailedReadKeepsTheDocumentsDefinitions)
{
    SqlDatabaseOptions options;
    options.withCatalog = false;
    SqlDatabase db(options);
    CatalogBench b(db.Image());
    auto mine = std::make_unique<CDbTableDef>();
    std::snprintf(mine->name, sizeof mine->name, "MINE");
    GetDbTableList().Add(mine.release());
    GetDbTableList().m_engineVersion = 42;
    EXPECT_EQ(b.Scan(), 0);
    ASSERT_EQ(GetDbTableList().GetCount(), 1);
    EXPECT_STREQ(GetDbTableList().GetAt(0)->name, "MINE");
    EXPECT_EQ(GetDbTableList().m_engineVersion, 42);
    GetDbTableList().RemoveAll();
}

TEST(SqlServerCatalog, TypeIdsAndNumericTypes)
{
    struct Case {
        int id, code;
    } cases[] = {{34, 34}, {36, 47}, {35, 35}, {37, 38}, {165, 38}, {39, 3},  {98, 3},   {167, 3},  {45, 22},
                 {189, 22}, {47, 32}, {239, 32}, {48, 9},  {50, 31},  {104, 31}, {52, 10}, {55, 18},  {106, 18},
                 {56, 11}, {58, 23},  {59, 16},  {60, 26}, {61, 24},  {62, 14},  {63, 19}, {108, 19}, {99, 37},
                 {122, 25}, {127, 13}, {173, 47}, {175, 1}, {231, 33}, {256, 39}, {0, 0},   {241, 38}, {240, 38}, {40, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MapSqlServerTypeId(c.id), c.code) << c.id;
    for (int t : {9, 10, 11, 13, 14, 16, 17, 18, 19, 23, 24, 26, 31})
        EXPECT_TRUE(IsNumericColumnType(t)) << t;
    for (int t : {1, 3, 12, 15, 20, 22, 25, 32, 35})
        EXPECT_FALSE(IsNumericColumnType(t)) << t;
}

TEST(SqlServerCatalog, The2005CatalogueThroughRowsetsAndAllocationUnits)
{
    SqlDatabaseOptions options;
    options.v2005 = true;
    SqlDatabase db(options);
    CatalogBench b(db.Image());
    SqlCatalogPages pages;
    EXPECT_EQ(LocateSqlServerCatalogPages(&b.bench.Volume(), &pages), 1);
    EXPECT_EQ(pages.version, 2005);
    EXPECT_EQ(pages.firstIndex[0], 10u);
    EXPECT_EQ(pages.firstIndex[1], 14u);
    EXPECT_EQ(pages.firstIndex[2], 16u);
    EXPECT_EQ(pages.firstIndex[3], 12u);
    ASSERT_EQ(b.Scan(), 1);
    EXPECT_EQ(b.bench.Doc().m_dbEngineVersion, 2005u);
    ASSERT_EQ(GetDbTableList().GetCount(), 3);
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        const CDbTableDef* def = b.Def(t.name.c_str());
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->objectId, (int)t.objectId);
        // The pages' object id is the allocation unit's.
        EXPECT_EQ(def->objectId2, (int)db.PageObjectId(t));
        EXPECT_EQ(def->catalogRows, (ULONGLONG)t.rows);
        EXPECT_EQ(def->engineValue1, (int)t.firstPage);
        EXPECT_EQ(def->catalogPage, t.iamPage | (1ull << 32));
        EXPECT_EQ(def->engineValue9, t.Pages());
        ASSERT_EQ(def->GetColumnCount(), (int)t.columns.size());
        for (size_t c = 0; c < t.columns.size(); ++c) {
            EXPECT_STREQ(def->GetColumn((int)c)->name, t.columns[c].column.name.c_str());
            EXPECT_EQ(def->GetColumn((int)c)->typeCode, t.columns[c].column.type);
            EXPECT_EQ(def->GetColumn((int)c)->layoutA, (short)(c + 1));
            EXPECT_EQ(def->GetColumn((int)c)->layoutB, 0);
        }
    }
}

TEST(SqlServerCatalog, AllocationUnitsOfLaterVersionsLeadToTheirTables)
{
    // A file in the 2005-and-later layout: the system tables read along their
    // leaf chains (their index pages carry index id 0), user units of index
    // id 256 whose page object ids repeat the system tables' ids.
    SqlAllocUnitDatabase db;
    CatalogBench b(db.Image());
    ASSERT_EQ(b.Scan(), 1);
    EXPECT_EQ(b.bench.Doc().m_dbEngineVersion, 2005u);
    const CDbTableList& list = GetDbTableList();
    for (const UnitTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        const CDbTableDef* def = b.Def(t.name.c_str());
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->objectId2, (int)t.unit);
        EXPECT_EQ(def->objectKey1, 1);
        // The row count of the table's own rowset, not of an index's before it.
        EXPECT_EQ(def->catalogRows, (ULONGLONG)t.rows);
        EXPECT_EQ(def->GetColumnCount(), (int)t.columns.size());
        EXPECT_EQ(FindSqlServerTableDef(list, (int)t.unit, 1), list.FindByName(t.name.c_str()));
    }
    // The system table of the same page object id, and a table found by its
    // own id (pages of a file made by 2000); nothing for an unknown unit.
    EXPECT_EQ(FindSqlServerTableDef(list, 7, 0), list.FindByName("sysallocunits"));
    EXPECT_EQ(FindSqlServerTableDef(list, db.Table("Orders").objectId, 0), list.FindByName("Orders"));
    EXPECT_EQ(FindSqlServerTableDef(list, 99, 1), -1);
    EXPECT_EQ(FindSqlServerTableDef(list, db.Table("Orders").objectId, 1), -1);
}
