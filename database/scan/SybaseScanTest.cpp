// The Sybase scan end to end over databases made by the project's own page
// builder (no Sybase data file exists here): dbprobe over a flat image at a
// base offset (geometry, catalogue, page grid, every output mode) and over
// an mkfs.fat image holding the database deep inside; the scan loop's
// cancel over a volume in memory.
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/scan/DbPageScan.h"
#include "database/scan/test/DbProbeRun.h"
#include "database/sybase/SybaseCatalog.h"
#include "database/sybase/SybaseExtractor.h"
#include "database/sybase/test/SybaseDatabaseImage.h"
#include "database/test/DbRecoveryFileReader.h"
#include "database/test/DbTestBench.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace sybpage;
using namespace dbprobe;

namespace {

// Pages the scan finds of a table: its data pages, and for DOCS its text pages.
int FoundPages(const SybaseDatabase& db, const UserTable& t)
{
    return (int)t.pages.size() + (t.name == "DOCS" ? db.TextPages() : 0);
}

} // namespace

TEST(SybaseScan, FlatImageAtABaseOffsetThroughTheCatalogue)
{
    struct Shape {
        int version, order, pageSize;
        uint64_t base;
    } shapes[] = {{3, 1, 2048, 3584}, {0, 2, 4096, 1536}, {2, 1, 2048, 512}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.version << "/" << s.order << "/" << s.pageSize << "/" << s.base);
        TempDir dir;
        DatabaseOptions o;
        o.version = s.version;
        o.order = s.order;
        o.pageSize = s.pageSize;
        o.base = s.base;
        SybaseDatabase db(o);
        std::string path = dir.File("sales.dat");
        ASSERT_TRUE(WriteBytes(path, db.Image()));
        std::string out = RunProbe(kDbprobe + " scan " + path + " 3");
        std::map<int, Found> found = Objects(out);
        for (const UserTable& t : db.Tables()) {
            SCOPED_TRACE(t.name);
            ASSERT_TRUE(found.count(t.id)) << out;
            EXPECT_EQ(found[t.id].pages, FoundPages(db, t));
            // Deleted rows are not recorded.
            EXPECT_EQ(found[t.id].rows, t.rows);
            EXPECT_EQ(found[t.id].definition, t.name);
            EXPECT_EQ(RunProbe(kDbprobe + " rows " + path + " 3 " + found[t.id].name), db.Csv(t));
        }
        EXPECT_EQ(Field(out, "result"), "1");
        // On the page grid from the base offset: one candidate per page, and
        // one before page 0 where the grid starts in the prefix.
        ULONGLONG spp = (ULONGLONG)s.pageSize / 512, sectors = db.Image().size() / 512;
        ULONGLONG first = (s.base / 512) % spp;
        EXPECT_EQ(Field(out, "candidates"), std::to_string((sectors - first + spp - 1) / spp)) << out;
        // A range starting off the grid still meets every page on it.
        std::string off = RunProbe(kDbprobe + " scan " + path + " 3 " + std::to_string(s.base / 512 + 1) + " " +
                                   std::to_string(sectors - 1));
        std::map<int, Found> again = Objects(off);
        for (const UserTable& t : db.Tables())
            EXPECT_EQ(again[t.id].rows, t.rows) << off;
        EXPECT_EQ(Field(off, "candidates"), std::to_string(db.PageCount() - 1)) << off;
        // The byte order of the found objects is the detector's.
        EXPECT_NE(out.find("\t" + std::to_string(s.order) + "\tCUSTOMERS\n"), std::string::npos) << out;
    }
}

TEST(SybaseScan, EveryOutputModeOfATableWithText)
{
    TempDir dir;
    DatabaseOptions o;
    o.version = 3;
    o.base = 1024;
    SybaseDatabase db(o);
    std::string path = dir.File("docs.dat");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    const UserTable& docs = db.Table("DOCS");
    std::map<int, Found> found = Objects(RunProbe(kDbprobe + " scan " + path + " 3"));
    ASSERT_TRUE(found.count(docs.id));
    std::string object = found[docs.id].name;
    std::map<int, std::string> folders;
    for (int mode = 1; mode <= 5; ++mode) {
        folders[mode] = dir.File("out" + std::to_string(mode));
        ASSERT_EQ(RunTool("mkdir " + folders[mode]), 0);
        EXPECT_EQ(RunProbe(kDbprobe + " write " + path + " 3 " + object + " " + std::to_string(mode) + " " +
                           folders[mode]),
                  "records\t" + std::to_string(docs.rows) + "\n")
            << mode;
    }
    std::string base = "/" + object;
    std::string csv = db.Csv(docs);
    EXPECT_EQ(ReadText(folders[1] + base + ".dat"), csv.substr(csv.find("\r\n") + 2));
    EXPECT_EQ(ReadText(folders[3] + base + ".csv"), csv);
    // isql: text and image values are NULL, the rest as in CSV.
    std::string isql = ReadText(folders[2] + base + "-0.dat");
    EXPECT_NE(isql.find("VALUES (2,-39.99,NULL,NULL,'title 1');"), std::string::npos) << isql.substr(0, 600);
    // Unload: the first 100 bytes of each text and the first chunk of each image in hex.
    std::string unload = ReadText(folders[4] + base + ".unl");
    std::string text1 = SybaseDatabase::DocumentText(1);
    EXPECT_NE(unload.find("2|-39.99|" + text1.substr(0, 100) + "|0x"), std::string::npos) << unload.substr(0, 400);
    // The recovery file names one file per text and image value, holding it whole.
    RecoveryFile recovery(ReadText(folders[5] + base + ".dat"));
    ASSERT_TRUE(recovery.ok);
    EXPECT_EQ(recovery.engine, 3);
    ASSERT_EQ(recovery.records.size(), (size_t)docs.rows);
    for (int r : {1, 2, 3, 5}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(recovery.records[(size_t)r][4].value_or("-"), "title " + std::to_string(r));
        ASSERT_TRUE(recovery.records[(size_t)r][2].has_value());
        std::string file = *recovery.records[(size_t)r][2];
        for (char& c : file)
            if (c == '\\')
                c = '/';
        EXPECT_EQ(ReadText(folders[5] + "/" + file), SybaseDatabase::DocumentText(r));
    }
    // No text for row 0 or 4: NULL.
    EXPECT_FALSE(recovery.records[4][2].has_value());
}

TEST(SybaseScan, DatabaseDeepInsideAFatImage)
{
    TempDir dir;
    DatabaseOptions o;
    SybaseDatabase db(o);
    ASSERT_TRUE(WriteBytes(dir.File("data.db"), db.Image()));
    std::string image = dir.File("fat.img");
    // One-sector clusters; a pad file of 600 KB and 2 sectors first puts the
    // database past the detector's 512 KB, at an odd sector.
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 1 -S 512 " + image + " 8192 >/dev/null"), 0);
    ASSERT_TRUE(WriteBytes(dir.File("pad.bin"), Bytes(600 * 1024 + 1024, 0x5A)));
    ASSERT_EQ(RunTool("mcopy -i " + image + " " + dir.File("pad.bin") + " " + dir.File("data.db") + " ::/"), 0);
    Bytes bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    Bytes first = db.Image();
    first.resize(2 * 2048);
    size_t sector = 0;
    for (size_t s = 0; s + first.size() <= bytes.size() / 512 * 512; ++s)
        if (std::equal(first.begin(), first.end(), bytes.begin() + (long)(s * 512))) {
            sector = s;
            break;
        }
    ASSERT_GT(sector, 1024u);
    ASSERT_EQ(sector % 2, 1u) << sector;
    std::string out = RunProbe(kDbprobe + " scan --fs " + image + " 3");
    std::map<int, Found> found = Objects(out);
    // No geometry, no catalogue: candidates step by sectors, every page is
    // found, objects have no definition.
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(found.count(t.id)) << out;
        EXPECT_EQ(found[t.id].pages, FoundPages(db, t));
        EXPECT_EQ(found[t.id].rows, t.rows);
        EXPECT_EQ(found[t.id].definition, "-");
    }
    EXPECT_EQ(Field(out, "result"), "1");
}

TEST(SybaseScan, CancelStillMakesObjectsOfThePagesCollected)
{
    DatabaseOptions o;
    SybaseDatabase db(o);
    Bytes image = db.Image();
    testdb::DbBench bench(image.size() / 512 + 4);
    std::memcpy(bench.Volume().m_data.data(), image.data(), image.size());
    bench.Doc().m_dbEngine = DB_ENGINE_SYBASE;
    bench.Doc().m_dbSybaseVersion = SYBASE_VERSION_AUTOMATIC;
    const UserTable& customers = db.Table("CUSTOMERS");
    CancellingHost host;
    // Page by page up to and with CUSTOMERS' second page.
    host.cancelAfter = (long)customers.pages[1] + 1;
    EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, (DWORD)(image.size() / 512 - 1), host), 2);
    CDbObjectPages* object = GetDbNormalObjects().Find(customers.id, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->sectorCount, 2u * 4u);
    EXPECT_EQ(GetDbNormalObjects().Find(db.Table("SMALL").id, 0), nullptr);
    EXPECT_EQ(GetDbDeletedObjects().GetCount(), 0);
    // The older layout: the lists of version 2 find no table, those of versions 0 and 1 do.
    EXPECT_EQ(bench.Doc().m_dbEngineVersion, 0u);
    SetSybaseBaseOffset(0);
}

// Public Sybase device files under real/sybase/ of the shared fixtures, each
// with NAME.rows listing "TABLE<TAB>ROWS" lines from its description.
TEST(SybaseScan, PublicDeviceFilesWhenPresent)
{
    std::string fixtures = SharedFixtureDir();
    std::string folder = fixtures.empty() ? "" : fixtures + "/real/sybase";
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0)
        GTEST_SKIP() << "no real Sybase device files: ../shared/fixtures/real/sybase/ is absent";
    int seen = 0;
    for (const std::string& name : ListFolder(folder)) {
        if (name[0] == '.' || (name.size() >= 5 && name.compare(name.size() - 5, 5, ".rows") == 0))
            continue;
        std::string path = folder + "/" + name;
        if (stat((path + ".rows").c_str(), &st) != 0)
            continue;
        SCOPED_TRACE(name);
        ++seen;
        std::string out = RunProbe(kDbprobe + " scan " + path + " 3");
        EXPECT_EQ(Field(out, "result"), "1") << out;
        std::map<std::string, int> rows;
        for (const auto& [id, f] : Objects(out))
            rows[f.definition] += f.rows;
        std::istringstream expected(ReadText(path + ".rows"));
        for (std::string line; std::getline(expected, line);) {
            size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            EXPECT_EQ(rows[line.substr(0, tab)], std::stoi(line.substr(tab + 1))) << line;
        }
    }
    if (seen == 0)
        GTEST_SKIP() << "no device file with a .rows description in " << folder;
}
