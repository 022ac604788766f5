// Page maps in the file set: IAM single pages and bitmaps, the cached run of
// MapPage, tables read through their IAM map equal to the found objects'
// rows, indexing on demand.
#include "database/DbFileSet.h"
#include "database/sqlserver/SqlServerCatalog.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/test/SqlServerDatabaseImage.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace sqlpage;

namespace {

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (long)bytes.size());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sends drive E to a temporary folder, so the tests can open Windows paths. dir is declared before
// drives and thus outlives it on teardown.
class PageMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CSV output of the table test goes to this folder.
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
};

std::vector<KeyedRunEntry> Runs(const CSqlServerExtractor& x)
{
    std::vector<KeyedRunEntry> runs;
    for (int i = 0; i < x.GetPageMap().GetCount(); ++i)
        runs.push_back(x.GetPageMap().GetRun(i));
    return runs;
}

} // namespace

// Calls CollectIamPages directly, so the expected runs may reach page 399 although 300 is the
// highest page set in the file; the check against the file sizes belongs to MapPage.
TEST_F(PageMapTest, IamSinglePagesAndBitmaps)
{
    DatabaseFile file;
    Bytes bitmap(8, 0);
    bitmap[0] = 0x81;
    bitmap[2] = 0xFF;
    // Two IAM pages of object 700: singles from the first only.
    file.Set(5, BuildIamPage(700, 5, 64, {20, 21, 25}, bitmap, 6));
    Bytes second(8, 0);
    // Bit 1 of byte 5 gives the run at 64 + 5 * 64 + 8 = 392, the proof that the second page of
    // the chain was followed.
    second[5] = 0x02;
    file.Set(6, BuildIamPage(700, 6, 64, {30, 31}, second));
    file.Set(300, Bytes(kPageSize, 0));
    WriteFile(dir.File("iam.mdf"), file.Image());
    CDbTableDef def;
    def.objectId = 700;
    // Two of the three listed singles are wanted, so page 25 must not appear.
    def.engineValue9 = 2;
    def.catalogPage = 5 | (1ull << 32);
    CSqlServerExtractor x(nullptr, 1, kPageSize);
    CDbFileNameList names;
    names.Add("E:\\iam.mdf");
    ASSERT_TRUE(x.OpenFileSet(names));
    ASSERT_EQ(x.CollectIamPages(&def, def.catalogPage, 0), 1);
    // Single pages up to the data-page count; 0x81: extents 0 and 7 of the
    // group; 0xFF: the whole group as one run.
    EXPECT_EQ(def.singlePages[0], 20);
    EXPECT_EQ(def.singlePages[1], 21);
    EXPECT_EQ(def.singlePages[2], 0);
    std::vector<KeyedRunEntry> runs = Runs(x);
    ASSERT_EQ(runs.size(), 5u);
    // Pages 20 and 21 are added one at a time and come out as one run of two. Pages 30 and 31 of
    // the second IAM page are absent, as singles are taken at level 0 alone.
    struct Want {
        ULONGLONG start, length;
    } want[] = {{20, 2}, {64, 8}, {120, 8}, {192, 64}, {64 + 5 * 64 + 8, 8}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(runs[(size_t)i].key, 1u) << i;
        EXPECT_EQ(runs[(size_t)i].start, want[i].start) << i;
        EXPECT_EQ(runs[(size_t)i].length, want[i].length) << i;
    }
    EXPECT_EQ(x.GetMappedPageCount(), 2u + 8 + 8 + 64 + 8);
    // A page of another object is no IAM page of the table.
    CDbTableDef other = def;
    // The pages still name object 700, so the first one is refused and the call gives 0 instead of
    // a partial map.
    other.objectId = 701;
    CSqlServerExtractor y(nullptr, 1, kPageSize);
    ASSERT_TRUE(y.OpenFileSet(names));
    EXPECT_EQ(y.CollectIamPages(&other, other.catalogPage, 0), 0);
}

TEST_F(PageMapTest, MapPageResumesFromTheCachedRun)
{
    DatabaseFile file;
    Bytes bitmap(8, 0);
    // Bits 0 and 2 of byte 1 are the extents at 64 and 64 + 2 * 8 = 80.
    bitmap[1] = 0x05;
    file.Set(5, BuildIamPage(700, 5, 0, {9}, bitmap));
    // Makes the file long enough for the run that ends at page 87; without it MapPage would refuse
    // the map.
    file.Set(200, Bytes(kPageSize, 0));
    WriteFile(dir.File("map.mdf"), file.Image());
    CDbTableDef def;
    def.objectId = 700;
    def.engineValue9 = 1;
    def.catalogPage = 5 | (1ull << 32);
    CSqlServerExtractor x(nullptr, 1, kPageSize);
    CDbFileNameList names;
    names.Add("E:\\map.mdf");
    ASSERT_TRUE(x.OpenFileSet(names));
    // Gives MapPage the definition from which it collects the runs at its first call.
    x.SetMappedTable(700, &def);
    // Runs: (9, 1), (64, 8), (80, 8).
    struct Case {
        ULONGLONG index;
        int page;
    } cases[] = {{0, 9}, {3, 66}, {8, 71}, {12, 83}, {13, 84}, {2, 65}, {16, 87}};
    // The order matters: the positions rise through the three runs, 13 is answered from the cached
    // run, 2 lies before it and forces a search from the start, and 16 is the last page.
    for (const Case& c : cases) {
        int f = 0, p = 0;
        ASSERT_TRUE(x.MapPage(c.index, &f, &p)) << c.index;
        EXPECT_EQ(f, 1);
        EXPECT_EQ(p, c.page) << c.index;
    }
    int f = 0, p = 0;
    // The runs hold 1 + 8 + 8 = 17 pages, so 16 is the last valid position.
    EXPECT_FALSE(x.MapPage(17, &f, &p));
    // A map beyond the file's pages is refused.
    DatabaseFile shortFile;
    shortFile.Set(5, BuildIamPage(700, 5, 0, {9}, bitmap));
    WriteFile(dir.File("short.mdf"), shortFile.Image(40));
    CSqlServerExtractor z(nullptr, 1, kPageSize);
    CDbFileNameList shortNames;
    shortNames.Add("E:\\short.mdf");
    ASSERT_TRUE(z.OpenFileSet(shortNames));
    z.SetMappedTable(700, &def);
    // Even position 0 fails, because all runs are checked before a page is given out.
    EXPECT_FALSE(z.MapPage(0, &f, &p));
}

TEST_F(PageMapTest, TablesReadThroughTheirIamMapsEqualTheBuildersRows)
{
    SqlDatabase db;
    Bytes image = db.Image();
    WriteFile(dir.File("db.mdf"), image);
    // The definitions from the catalogue.
    testdb::DbBench bench(image.size() / 512);
    std::memcpy(bench.Volume().m_data.data(), image.data(), image.size());
    // The table list is shared by the whole process, so it is emptied before the scan and again at
    // the end.
    GetDbTableList().RemoveAll();
    ASSERT_EQ(ScanSqlServerCatalog(bench.Doc(), &bench.Volume()), 1);
    CDbFileNameList names;
    names.Add("E:\\db.mdf");
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        int i = GetDbTableList().FindByName(t.name.c_str());
        ASSERT_GE(i, 0);
        CDbTableDef* def = GetDbTableList().GetAt(i);
        CSqlServerExtractor x(nullptr, def->name, def->GetColumns(), def->GetColumnCount(), 1, 1, kPageSize, "\r\n");
        ASSERT_TRUE(x.OpenFileSet(names));
        ASSERT_TRUE(x.OpenMapped(def->objectId, def));
        EXPECT_EQ(x.GetMappedPageCount(), (ULONGLONG)t.Pages());
        // Records past the indexed ones index more pages.
        EXPECT_LT(x.GetRecordCount(), (ULONGLONG)t.rows);
        // Seeking the last record forces the rest of the map to be indexed, after which the record
        // count is exact.
        ASSERT_TRUE(x.SeekRecordMapped((ULONGLONG)t.rows - 1));
        EXPECT_EQ(x.GetRecordCount(), (ULONGLONG)t.rows);
        EXPECT_TRUE(x.IsMapComplete());
        // Record numbers start at 0, so t.rows is one past the end, and with the map complete no
        // further page can supply it.
        EXPECT_FALSE(x.SeekRecordMapped((ULONGLONG)t.rows));
        std::string path = "E:\\out\\" + t.name;
        ASSERT_TRUE(x.OpenMappedOutput(path.c_str(), "E:\\out\\", DB_OUTPUT_CSV));
        // Seeks each record by its number in rising order, so the CSV compared below also proves
        // the steps from page to page.
        for (ULONGLONG r = 0; r < (ULONGLONG)t.rows; ++r) {
            ASSERT_TRUE(x.SeekRecordMapped(r)) << r;
            x.WriteRecord();
        }
        ASSERT_TRUE(x.CloseOutput());
        EXPECT_EQ(ReadFile(dir.File("out/" + t.name + ".csv")), db.Csv(t));
        // The same through the index tree's page map: a heap has none.
        CSqlServerExtractor y(nullptr, 1, kPageSize);
        ASSERT_TRUE(y.OpenFileSet(names));
        // A root page of 0 is a success with no runs, not an error.
        EXPECT_EQ(y.BuildTreePageMap(def), 1);
        EXPECT_EQ(y.GetMappedPageCount(), 0u);
    }
    GetDbTableList().RemoveAll();
}
