// The SQL Server scan end to end over a built database file: dbprobe over a
// flat image (catalogue, page grid, definitions, every output mode) and over
// an mkfs.fat image holding the file at an odd sector; the scan loop's
// cancel over a volume in memory.
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/scan/DbPageScan.h"
#include "database/sqlserver/test/SqlServerDatabaseImage.h"
#include "database/test/DbRecoveryFileReader.h"
#include "database/test/DbTestBench.h"
#include "database/scan/test/DbProbeRun.h"
#include "database/test/DbProbeRun.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

using namespace sqlpage;
using namespace dbprobe;


TEST(SqlServerScan, FlatDatabaseFileThroughTheCatalogue)
{
    TempDir dir;
    SqlDatabase db;
    std::string path = dir.File("northwind.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    std::string out = testdb::RunProbe(kDbprobe + " scan " + path + " 4");
    std::map<int, Found> found = Objects(out);
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(found.count((int)t.objectId)) << out;
        EXPECT_EQ(found[(int)t.objectId].pages, t.Pages());
        EXPECT_EQ(found[(int)t.objectId].rows, t.rows);
        EXPECT_EQ(found[(int)t.objectId].definition, t.name);
    }
    // Deleted rows, text pages, index and IAM pages are not objects; the
    // catalogue tables' own data pages are.
    EXPECT_FALSE(found.count(104)) << out;
    EXPECT_EQ(testdb::Field(out, "result"), "1");
    // With the catalogue read, one candidate per page of the file.
    EXPECT_EQ(testdb::Field(out, "candidates"), std::to_string(db.PageCount())) << out;
    // A range off the file's page grid still meets every page on it.
    std::string off = testdb::RunProbe(kDbprobe + " scan " + path + " 4 7 1023");
    std::map<int, Found> again = Objects(off);
    for (const UserTable& t : db.Tables())
        EXPECT_EQ(again[(int)t.objectId].rows, t.rows) << off;
    EXPECT_EQ(testdb::Field(off, "candidates"), std::to_string(db.PageCount() - 1)) << off;
    // The definitions as CREATE TABLE texts.
    std::string tables = testdb::RunProbe(kDbprobe + " tables " + path + " 4");
    EXPECT_NE(tables.find("CUSTOMERS"), std::string::npos) << tables;
    EXPECT_EQ(tables.find("SOMEVIEW"), std::string::npos) << tables;
    EXPECT_EQ(tables.find("STRAY"), std::string::npos) << tables;
    // Every table's rows as CSV equal the builder's.
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " rows " + path + " 4 " + found[(int)t.objectId].name), db.Csv(t));
    }
}

TEST(SqlServerScan, EveryOutputModeOfATableWithText)
{
    TempDir dir;
    SqlDatabase db;
    std::string path = dir.File("docs.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    std::map<int, Found> found = Objects(testdb::RunProbe(kDbprobe + " scan " + path + " 4"));
    ASSERT_TRUE(found.count(103));
    std::string object = found[103].name;
    const UserTable& docs = db.Table("DOCS");
    std::map<int, std::string> folders;
    for (int mode = 1; mode <= 5; ++mode) {
        folders[mode] = dir.File("out" + std::to_string(mode));
        ASSERT_EQ(RunTool("mkdir " + folders[mode]), 0);
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " write " + path + " 4 " + object + " " + std::to_string(mode) + " " + folders[mode]),
                  "records\t200\n")
            << mode;
    }
    std::string base = "/" + object;
    std::string csv = db.Csv(docs);
    // SQL*Loader data: the CSV rows without the header.
    EXPECT_EQ(ReadText(folders[1] + base + ".dat"), csv.substr(csv.find("\r\n") + 2));
    EXPECT_EQ(ReadText(folders[3] + base + ".csv"), csv);
    // isql: the text values whole, quotes doubled.
    std::string isql = ReadText(folders[2] + base + "-0.dat");
    for (int r : {0, 1, 2, 3, 199}) {
        std::string values = r % 7 == 3 ? "VALUES (" + std::to_string(r + 1) + ",'title " + std::to_string(r) + "',NULL);"
                                        : "VALUES (" + std::to_string(r + 1) + ",'title " + std::to_string(r) + "','" +
                                              "body of document " + std::to_string(r) + ", it''s text');";
        EXPECT_NE(isql.find(values), std::string::npos) << r;
    }
    // Unload: the first 100 bytes of each text value.
    std::string unload = ReadText(folders[4] + base + ".unl");
    EXPECT_NE(unload.find("1|title 0|" + SqlDatabase::DocumentText(0) + "|\r\n"), std::string::npos) << unload.substr(0, 200);
    // The recovery file names one file per text value.
    RecoveryFile recovery(ReadText(folders[5] + base + ".dat"));
    ASSERT_TRUE(recovery.ok);
    EXPECT_EQ(recovery.engine, 4);
    ASSERT_EQ(recovery.records.size(), 200u);
    EXPECT_EQ(recovery.records[1][1].value_or("-"), "title 1");
    ASSERT_TRUE(recovery.records[1][2].has_value());
    std::string file = *recovery.records[1][2];
    for (char& c : file)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(ReadText(folders[5] + "/" + file), SqlDatabase::DocumentText(1));
    EXPECT_FALSE(recovery.records[3][2].has_value());
}

TEST(SqlServerScan, DatabaseFileAtAnOddSectorOfAFatImage)
{
    TempDir dir;
    SqlDatabase db;
    ASSERT_TRUE(WriteBytes(dir.File("data.mdf"), db.Image()));
    std::string image = dir.File("fat.img");
    // One-sector clusters; a two-sector file first puts the database file
    // at an odd sector.
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 1 -S 512 " + image + " 8192 >/dev/null"), 0);
    ASSERT_TRUE(WriteBytes(dir.File("pad.bin"), Bytes(2 * 512, 0x5A)));
    ASSERT_EQ(RunTool("mcopy -i " + image + " " + dir.File("pad.bin") + " " + dir.File("data.mdf") + " ::/"), 0);
    Bytes bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    Bytes first = db.Image();
    first.resize(kPageSize);
    size_t sector = 0;
    for (size_t s = 0; s + kPageSize <= bytes.size(); ++s)
        if (std::equal(first.begin(), first.end(), bytes.begin() + (long)(s * 512))) {
            sector = s;
            break;
        }
    ASSERT_NE(sector, 0u);
    ASSERT_EQ(sector % 2, 1u) << sector;
    std::string out = testdb::RunProbe(kDbprobe + " scan --fs " + image + " 4");
    std::map<int, Found> found = Objects(out);
    // No catalogue at the volume start: candidates step by sectors and
    // every page is found; definitions are guessed.
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(found.count((int)t.objectId)) << out;
        EXPECT_EQ(found[(int)t.objectId].pages, t.Pages());
        EXPECT_EQ(found[(int)t.objectId].rows, t.rows);
        EXPECT_EQ(found[(int)t.objectId].definition.rfind("TABLE", 0), 0u);
    }
    // The guessed fixed part holds the binary fixed columns: read the file itself.
    ASSERT_EQ(RunTool("mkdir " + dir.File("out")), 0);
    EXPECT_EQ(testdb::RunProbe(kDbprobe + " write --fs " + image + " 4 " + found[101].name + " 3 " + dir.File("out")),
              "records\t300\n");
    std::string rows = ReadText(dir.File("out/" + found[101].name + ".csv"));
    EXPECT_NE(rows.find(",\"customer 299\","), std::string::npos) << rows.substr(0, 300);
    EXPECT_NE(rows.find(",\"customer 0\","), std::string::npos);
}

TEST(SqlServerScan, CancelStillMakesObjectsOfThePagesCollected)
{
    SqlDatabase db;
    Bytes image = db.Image();
    testdb::DbBench bench(image.size() / 512);
    std::memcpy(bench.Volume().m_data.data(), image.data(), image.size());
    bench.Doc().m_dbEngine = DB_ENGINE_SQLSERVER;
    CancellingHost host;
    // Page by page: the catalogue pages, then 32 and 33 of CUSTOMERS.
    host.cancelAfter = 34;
    EXPECT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, (DWORD)(image.size() / 512 - 1), host), 2);
    CDbObjectPages* customers = GetDbNormalObjects().Find(101, 0);
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->rowCount, 80u);
    EXPECT_EQ(GetDbNormalObjects().Find(102, 0), nullptr);
    EXPECT_EQ(GetDbDeletedObjects().GetCount(), 0);
    EXPECT_EQ(bench.Doc().m_dbEngineVersion, 2000u);
}

TEST(SqlServerScan, DbprobeFilesReadsTablesThroughPageMaps)
{
    TempDir dir;
    SqlDatabase db;
    std::string path = dir.File("sales.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    std::string out = testdb::RunProbe(kDbprobe + " files 4 " + path);
    for (const UserTable& t : db.Tables())
        EXPECT_NE(out.find(t.name + "\t" + std::to_string(t.objectId) + "\t" + std::to_string(t.rows) + "\t" +
                           std::to_string(t.Pages()) + "\n"),
                  std::string::npos)
            << out;
    // The records through the IAM map equal the scan's found object's.
    std::map<int, Found> found = Objects(testdb::RunProbe(kDbprobe + " scan " + path + " 4"));
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        std::string mapped = testdb::RunProbe(kDbprobe + " files 4 " + path + " --table " + t.name);
        EXPECT_EQ(mapped, testdb::RunProbe(kDbprobe + " rows " + path + " 4 " + found[(int)t.objectId].name));
        EXPECT_EQ(mapped, db.Csv(t));
    }
    // Files that are not there, or not database files, read nothing.
    EXPECT_EQ(RunTool(kDbprobe + " files 4 " + dir.File("none.mdf") + " >/dev/null 2>&1"), 1);
}

TEST(SqlServerScan, A2005DatabaseFileThroughItsCatalogue)
{
    TempDir dir;
    SqlDatabaseOptions options;
    options.v2005 = true;
    SqlDatabase db(options);
    std::string path = dir.File("2005.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    std::string out = testdb::RunProbe(kDbprobe + " scan " + path + " 4");
    std::map<int, Found> found = Objects(out);
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name);
        int id = (int)db.PageObjectId(t);
        ASSERT_TRUE(found.count(id)) << out;
        EXPECT_EQ(found[id].definition, t.name);
        EXPECT_EQ(found[id].rows, t.rows);
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " rows " + path + " 4 " + found[id].name), db.Csv(t));
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " files 4 " + path + " --table " + t.name), db.Csv(t));
    }
    EXPECT_EQ(testdb::Field(out, "candidates"), std::to_string(db.PageCount()));
}

// Public sample databases (.mdf of SQL Server 2000 or 2005) under
// real/sqlserver/ of the shared fixtures, each with NAME.mdf.rows listing
// "TABLE<TAB>ROWS" lines from its description.
TEST(SqlServerScan, PublicSampleDatabasesWhenPresent)
{
    std::string fixtures = SharedFixtureDir();
    std::string folder = fixtures.empty() ? "" : fixtures + "/real/sqlserver";
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0)
        GTEST_SKIP() << "no real SQL Server data files: ../shared/fixtures/real/sqlserver/ is absent";
    int seen = 0;
    for (const std::string& name : ListFolder(folder)) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".mdf") != 0)
            continue;
        SCOPED_TRACE(name);
        ++seen;
        std::string path = folder + "/" + name;
        std::string out = testdb::RunProbe(kDbprobe + " scan " + path + " 4");
        EXPECT_EQ(testdb::Field(out, "result"), "1") << out;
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
        GTEST_SKIP() << "no .mdf file in " << folder;
}
