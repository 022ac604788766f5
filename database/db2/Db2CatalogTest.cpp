// The DB2 catalogue. No DB2 data file is at hand: the catalogue's table
// files and the found objects 5 and 6 are made by the tests' builders
// (database/db2/test/), whose column lists are copied from the layout
// tables and compared here with the reader's.
#include "database/db2/Db2Catalog.h"

#include "database/DatabaseCore.h"
#include "database/db2/Db2Extractor.h"
#include "database/db2/test/Db2DatabaseImage.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/TestDrives.h"
#include "resources/ProgramResources.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace db2page;

namespace {

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // Binary mode, so that no byte of a page is changed as a line end.
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (long)bytes.size());
}

// name:type/length/scale/nullable of each column, and the keys.
std::string Describe(const CDbTableDef& def)
{
    // The keys come first: tid is objectKey2 and fid is objectId. A column such as SALARY/18/9/2/1
    // has type 18, length 9 and scale 2 and can be null.
    std::string s = std::string(def.name) + " tid " + std::to_string(def.objectKey2) + " fid " +
                    std::to_string(def.objectId) + ":";
    for (int c = 0; c < def.GetColumnCount(); ++c) {
        const CDbColumnDef* d = def.GetColumn(c);
        s += std::string(" ") + d->name + "/" + std::to_string(d->typeCode) + "/" + std::to_string(d->length) + "/" +
             std::to_string(d->scale) + "/" + std::to_string(d->nullable);
    }
    return s;
}

// Follows the list's own order, so comparing the result also checks the order of the tables.
std::vector<std::string> DescribeList()
{
    std::vector<std::string> out;
    CDbTableList& list = GetDbTableList();
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(Describe(*list.GetAt(i)));
    return out;
}

// Three strings, not four: the two EMPLOYEE literals join into one. DEPARTMENT comes before
// EMPLOYEE although its tid is higher (5 against 4), which shows that the order is by name.
const std::vector<std::string> kExpected = {
    "DEPARTMENT tid 5 fid 2: DEPTNO/2/3/0/0 DEPTNAME/3/36/0/0 MGRNO/2/6/0/1 CREATED/22/10/0/0",
    "EMPLOYEE tid 4 fid 2: EMPNO/2/6/0/0 FIRSTNME/3/12/0/0 SALARY/18/9/2/1 HIREDATE/20/4/0/0 BONUS/12/4/0/1 "
    "EDLEVEL/10/2/0/0",
    "NOTES tid 9 fid 2: BODY/0/32700/0/1",
};

// Puts a single table without columns into the shared list ahead of a read. A read that succeeds
// must replace it and one that fails must leave it, in which case Describe gives "KEPT tid 0 fid
// 0:".
void KeepOldList()
{
    CDbTableList& list = GetDbTableList();
    list.RemoveAll();
    auto def = std::make_unique<CDbTableDef>();
    std::snprintf(def->name, sizeof def->name, "KEPT");
    list.Add(def.release());
}

// Maps drive E to a temporary folder, so that the E: paths given to the reader lead to the files
// MakeFolder writes. The table list is shared beyond the fixture, so TearDown empties it for the
// next test.
class Db2CatalogFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramResources();
        RegisterDatabaseCore(&doc);
        ASSERT_TRUE(doc.m_engine.Initialize());
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    void TearDown() override { GetDbTableList().RemoveAll(); }
    // A name can be used once per test, since mkdir fails on a folder that exists. A failed ASSERT
    // here ends only this helper, not the test that calls it.
    void MakeFolder(const std::string& name, const Db2Database& db, bool withColumns = true)
    {
        ASSERT_EQ(::mkdir(dir.File(name).c_str(), 0755), 0);
        WriteFile(dir.File(name + "/SQL00002.DAT"), db.SysTablesFile());
        if (withColumns)
            WriteFile(dir.File(name + "/SQL00003.DAT"), db.SysColumnsFile());
    }
    // Declared before drives and so destroyed after it: the drive table goes away while its folder
    // still exists.
    TempDir dir;
    CCorvessaDoc doc;
    std::unique_ptr<ScopedDriveTable> drives;
};

} // namespace

TEST(Db2CatalogLists, TheReadersListsAreTheLayoutTables)
{
    struct Pair {
        const std::vector<CDbColumnDef>& reader;
        const std::vector<ListColumn>& table;
    } pairs[] = {{GetDb2SysTablesColumns(), SysTablesList()}, {GetDb2SysColumnsColumns(), SysColumnsList()}};
    // The fixed counts catch a column missing from both lists alike, which the comparison below
    // would let through.
    EXPECT_EQ(GetDb2SysTablesColumns().size(), 46u);
    EXPECT_EQ(GetDb2SysColumnsColumns().size(), 36u);
    for (const Pair& p : pairs) {
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(p.reader.size(), p.table.size());
        for (size_t i = 0; i < p.table.size(); ++i) {
            EXPECT_STREQ(p.reader[i].name, p.table[i].name) << i;
            EXPECT_EQ(p.reader[i].typeCode, p.table[i].type) << p.table[i].name;
            EXPECT_EQ(p.reader[i].length, p.table[i].length) << p.table[i].name;
            EXPECT_EQ(p.reader[i].nullable, p.table[i].nullable) << p.table[i].name;
            EXPECT_EQ(p.reader[i].scale, 0);
        }
    }
}

TEST_F(Db2CatalogFiles, AFolderWithAndWithoutItsTrailingBackslashInEitherOrder)
{
    for (int order : {1, 2}) {
        Db2Database db(order);
        std::string name = "space" + std::to_string(order);
        MakeFolder(name, db);
        for (const std::string& folder : {"E:\\" + name, "E:\\" + name + "\\"}) {
            SCOPED_TRACE(folder);
            // Set again for each spelling of the folder, so that the second read cannot pass on
            // the tables the first one left.
            KeepOldList();
            ASSERT_EQ(ReadDb2CatalogFiles(doc, folder.c_str()), 1);
            // A view, a second table of the same TID and FID, columns of no
            // kept table and a second column of one COLNO give nothing;
            // columns in COLNO order, tables in name order; "integer" is
            // INTEGER and "LONG VARCHAR" no type.
            EXPECT_EQ(DescribeList(), kExpected);
            EXPECT_EQ(GetDbTableList().m_engineType, 2);
        }
    }
}

TEST_F(Db2CatalogFiles, AFailedReadLeavesTheListAsItWas)
{
    Db2Database db;
    MakeFolder("nocolumns", db, false);
    ASSERT_EQ(::mkdir(dir.File("empty").c_str(), 0755), 0);
    // Unlike its name, this folder holds files: three pages each, whose first words 0x1111 and
    // 0x2222 are neither of the two page signatures.
    WriteFile(dir.File("empty/SQL00002.DAT"), Bytes(8192 * 3, 0x11));
    WriteFile(dir.File("empty/SQL00003.DAT"), Bytes(8192 * 3, 0x22));
    for (const char* folder : {"E:\\nocolumns", "E:\\none", "E:\\empty"}) {
        KeepOldList();
        EXPECT_EQ(ReadDb2CatalogFiles(doc, folder), 0) << folder;
        EXPECT_EQ(DescribeList(), std::vector<std::string>{"KEPT tid 0 fid 0:"}) << folder;
    }
}

// Feeds the catalogue in through the found objects instead of files: each page is placed on the
// bench's volume and recorded under the keys and row count that the probe reads from it.
TEST(Db2CatalogObjects, FoundObjectsFiveAndSixGiveTheDefinitions)
{
    RegisterProgramResources();
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench;
        Db2Database db(order);
        // The catalogue's pages as the scan records them, at odd sectors.
        ULONGLONG sector = 17;
        for (const Bytes& file : {db.SysTablesFile(), db.SysColumnsFile()}) {
            // A page takes 16 sectors and each step is 19, so the pages start at sectors 17, 36,
            // 55 and so on without overlapping.
            for (size_t at = 0; at < file.size(); at += 8192, sector += 19) {
                Bytes page(file.begin() + (long)at, file.begin() + (long)at + 8192);
                CDb2Extractor probe(nullptr, order, 8192);
                int k1 = 0, k2 = 0, k3 = 0, first = 0, rows = 0, a, b, c, d;
                ASSERT_EQ(probe.ParsePageHeader(page.data(), &k1, &k2, &k3, &first), 1);
                ASSERT_EQ(probe.CountPageRows(page.data(), &rows, &a, &b, &c, &d), 1);
                // The page is stored as it was built, because the probe restores sector marks only
                // in its own copy.
                std::memcpy(&bench.Volume().m_data[(size_t)sector * 512], page.data(), page.size());
                GetDbNormalObjects().AddPageByKeys(sector, k1, k2, k3, (WORD)rows);
            }
        }
        KeepOldList();
        ASSERT_EQ(ReadDb2CatalogObjects(bench.Doc(), &bench.Volume()), 1);
        EXPECT_EQ(DescribeList(), kExpected);
        // Without object 6 the list stays as it was.
        CDbObjectPages* columns = GetDbNormalObjects().FindByKeys(0, 3, 6);
        ASSERT_NE(columns, nullptr);
        // With another objectId the entry no longer answers to the keys it was just found by,
        // though its pages stay recorded.
        columns->objectId = 60;
        KeepOldList();
        EXPECT_EQ(ReadDb2CatalogObjects(bench.Doc(), &bench.Volume()), 0);
        EXPECT_EQ(DescribeList(), std::vector<std::string>{"KEPT tid 0 fid 0:"});
        // No fixture clears the shared list here, so each round does it itself.
        GetDbTableList().RemoveAll();
    }
}

TEST(Db2CatalogRows, QualifyingRowsOnly)
{
    // The row readers over one page of catalogue rows each.
    const int order = 1;
    // The two numbers are the fid and then the tid: A's 2 and 7 come back below as fid 2 and tid
    // 7.
    std::vector<Bytes> tables = {SysTablesRow({"A", "T", 2, 7}, order), SysTablesRow({"B", "V", 2, 8}, order),
                                 SysTablesRow({"C", "T", 2, 7}, order), SysTablesRow({"D", "T", 3, 7}, order)};
    Bytes page = BuildPage(PageShape(), tables);
    const std::vector<CDbColumnDef>& list = GetDb2SysTablesColumns();
    // No volume is needed, since the page is attached from memory.
    CDb2Extractor x(nullptr, "syscat.tables", list.data(), (int)list.size(), (int)list.size(), 1, 8192, "\r\n");
    ASSERT_EQ(x.AttachPage(page.data()), 1);
    ASSERT_EQ(x.CollectPageRows(), 1);
    std::vector<Db2CatalogTable> found;
    CDbTableList defined;
    auto d = std::make_unique<CDbTableDef>();
    d->objectKey2 = 7;
    d->objectId = 3;
    defined.Add(d.release());
    // Rows that are left out return 1 as well; only the contents of found tell them from a kept
    // row.
    while (x.NextRecordRow())
        EXPECT_EQ(ParseDb2SysTablesRow(defined, x, found), 1);
    // B is a view, C repeats A's keys, D's keys are defined already.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].name, "A");
    EXPECT_EQ(found[0].tid, 7);
    EXPECT_EQ(found[0].fid, 2);
}
