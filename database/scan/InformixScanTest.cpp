// The Informix scan end to end over a root chunk made by the project's own
// page builder (no real Informix chunk file exists here): dbprobe over the
// flat chunk file (root chunk, catalogue of two databases, runs, every
// output mode once a definition is chosen) and over an mkfs.fat image
// holding the file at an odd sector.
#include "database/informix/test/InformixPageBuilder.h"
#include "database/test/DbProbeRun.h"
#include "database/test/DbRecoveryFileReader.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace ifxpage;

namespace {

const std::string& kDbprobe = testdb::DbprobePath();
using testdb::Field;
using testdb::ReadText;
using testdb::RunProbe;

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (long)bytes.size());
}

struct Found {
    std::string name;
    long long key = 0;
    int pages = 0;
    int rows = 0;
    std::string definition;
};

// The scan's object lines in the order found.
std::vector<Found> Objects(const std::string& out)
{
    std::vector<Found> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');)
            f.push_back(x);
        if (f.size() == 9 && f[0][0] == 'N')
            found.push_back(Found{f[0], std::stoll(f[1]), std::stoi(f[3]), std::stoi(f[5]), f[8]});
    }
    return found;
}

// A run of a user table: its definition, the rows it holds, its pages.
struct TableRun {
    std::string definition;
    std::string database;
    std::string table;
    size_t firstRow;
    size_t rows;
    int pages;
};

// The user tables' runs in the order of the chunk: a valid page without rows
// keeps customer in one run, the gap between its extents splits orders and
// the damaged page splits items.
const std::vector<TableRun> kRuns = {
    {"customer", "stores", "customer", 0, 12, 2},  {"orders", "stores", "orders", 0, 20, 2},
    {"orders", "stores", "orders", 20, 20, 2},     {"sales.customer", "sales", "customer", 0, 20, 2},
    {"items", "sales", "items", 0, 16, 2},         {"items", "sales", "items", 24, 8, 1},
};

} // namespace

TEST(InformixScan, FlatRootChunkThroughItsCatalogue)
{
    TempDir dir;
    RootChunk chunk("root.chunk");
    std::string path = dir.File("root.chunk");
    WriteFile(path, chunk.Image());
    std::string out = RunProbe(kDbprobe + " scan " + path + " informix");
    EXPECT_EQ(Field(out, "result"), "1") << out;
    std::vector<Found> found = Objects(out);
    ASSERT_GE(found.size(), kRuns.size()) << out;
    // The runs of the user tables come last, keyed by chunk 1 and their run
    // numbers, which follow one another; no definition matches them by ids.
    std::vector<Found> user(found.end() - (long)kRuns.size(), found.end());
    for (size_t i = 0; i < kRuns.size(); ++i) {
        SCOPED_TRACE(kRuns[i].definition + " " + std::to_string(kRuns[i].firstRow));
        EXPECT_EQ(user[i].key, user[0].key + (long long)i);
        EXPECT_EQ(user[i].key >> 20, 1);
        EXPECT_EQ(user[i].pages, kRuns[i].pages);
        EXPECT_EQ(user[i].rows, (int)kRuns[i].rows);
        EXPECT_EQ(user[i].definition, "-");
    }
    // The definitions of both databases, the clashing names prefixed.
    std::string tables = RunProbe(kDbprobe + " tables " + path + " informix");
    for (const char* name : {"customer", "orders", "items", "sales.customer", "sales.systables"})
        EXPECT_TRUE(tables.find(std::string("CREATE TABLE ") + name + "\r\n") != std::string::npos ||
                    tables.find(std::string("CREATE TABLE ") + name + "\n") != std::string::npos)
            << name << tables;
    EXPECT_EQ(tables.find("someview"), std::string::npos);
    // Each run's records as CSV under the chosen definition equal the builder's rows.
    for (size_t i = 0; i < kRuns.size(); ++i) {
        const TableRun& r = kRuns[i];
        SCOPED_TRACE(r.definition + " " + std::to_string(r.firstRow));
        const Table& t = chunk.Find(r.database, r.table);
        EXPECT_EQ(RunProbe(kDbprobe + " rows --def " + r.definition + " " + path + " informix " + user[i].name),
                  t.Csv(r.firstRow, r.rows));
    }
    // Without a definition nothing is written.
    EXPECT_EQ(RunProbe(kDbprobe + " rows " + path + " informix " + user[0].name), "");
}

TEST(InformixScan, EveryOutputModeOfAChosenDefinition)
{
    TempDir dir;
    RootChunk chunk("root.chunk");
    std::string path = dir.File("root.chunk");
    WriteFile(path, chunk.Image());
    std::vector<Found> found = Objects(RunProbe(kDbprobe + " scan " + path + " informix"));
    ASSERT_GE(found.size(), kRuns.size());
    std::string object = found[found.size() - kRuns.size()].name;
    const Table& customer = chunk.Find("stores", "customer");
    std::string folders[6];
    for (int mode = 1; mode <= 5; ++mode) {
        folders[mode] = dir.File("out" + std::to_string(mode));
        ASSERT_EQ(RunTool("mkdir " + folders[mode]), 0);
        EXPECT_EQ(RunProbe(kDbprobe + " write --def customer " + path + " informix " + object + " " +
                           std::to_string(mode) + " " + folders[mode]),
                  "records\t12\n")
            << mode;
    }
    std::string base = "/" + object;
    std::string csv = customer.Csv(0, 12);
    EXPECT_EQ(ReadText(folders[3] + base + ".csv"), csv);
    EXPECT_EQ(ReadText(folders[1] + base + ".dat"), csv.substr(csv.find("\r\n") + 2));
    // isql: NULL sentinels as NULL, texts quoted, the DATETIME as a timestamp literal.
    std::string isql = ReadText(folders[2] + base + "-0.dat");
    EXPECT_NE(isql.find("VALUES (101,'first0','last, 0',12.34,'1999-12-31','f',5000000000,"
                        "{ts '1999-12-31 23:59:58.1234'},-300,'note 0');"),
              std::string::npos)
        << isql.substr(0, 600);
    EXPECT_NE(isql.find("VALUES (105,'first4','last, 4',NULL,'2000-01-04','t',5000000004,"), std::string::npos);
    EXPECT_NE(isql.find("VALUES (106,'first5','last, 5',12.34,NULL,NULL,-10,"), std::string::npos);
    // Unload: NULLs as empty fields.
    std::string unload = ReadText(folders[4] + base + ".unl");
    EXPECT_NE(unload.find("107|first6|last, 6|-11.34|2000-01-06|f|5000000006|1999-12-31 23:59:58.1240||note 6|"),
              std::string::npos)
        << unload.substr(0, 400);
    // The recovery file: NULL numbers as empty values, a BOOLEAN that is
    // neither t nor f as the NULL marker.
    RecoveryFile recovery(ReadText(folders[5] + base + ".dat"));
    ASSERT_TRUE(recovery.ok);
    EXPECT_EQ(recovery.engine, 5);
    ASSERT_EQ(recovery.records.size(), 12u);
    for (size_t r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(recovery.records[r].size(), customer.columns.size());
        for (size_t c = 0; c < customer.columns.size(); ++c) {
            const Value& v = customer.rows[r][c];
            if (c == 5 && v.isNull)
                EXPECT_FALSE(recovery.records[r][c].has_value());
            else
                EXPECT_EQ(recovery.records[r][c].value_or("<null>"), v.text) << c;
        }
    }
}

TEST(InformixScan, RootChunkAtAnOddSectorOfAFatImage)
{
    TempDir dir;
    RootChunk chunk("root.chunk");
    WriteFile(dir.File("root.chunk"), chunk.Image());
    std::string image = dir.File("fat.img");
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 1 -S 512 " + image + " 8192 >/dev/null"), 0);
    WriteFile(dir.File("pad.bin"), Bytes(2 * 512, 0x5A));
    ASSERT_EQ(RunTool("mcopy -i " + image + " " + dir.File("pad.bin") + " " + dir.File("root.chunk") + " ::/"), 0);
    Bytes bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    Bytes first = chunk.Image();
    first.resize(RootChunk::kPageSize * 5);
    size_t sector = 0;
    for (size_t s = 0; (s + 40) * 512 <= bytes.size(); ++s)
        if (std::equal(first.begin(), first.end(), bytes.begin() + (long)(s * 512))) {
            sector = s;
            break;
        }
    ASSERT_NE(sector, 0u);
    ASSERT_EQ(sector % 2, 1u) << sector;
    // The scan of the volume with the definitions from the chunk file itself.
    std::string options = " --fs --dictionary " + dir.File("root.chunk") + " " + image + " informix";
    std::string out = RunProbe(kDbprobe + " scan" + options);
    EXPECT_EQ(Field(out, "result"), "1") << out;
    std::vector<Found> found = Objects(out);
    ASSERT_GE(found.size(), kRuns.size()) << out;
    std::vector<Found> user(found.end() - (long)kRuns.size(), found.end());
    for (size_t i = 0; i < kRuns.size(); ++i) {
        const TableRun& r = kRuns[i];
        SCOPED_TRACE(r.definition + " " + std::to_string(r.firstRow));
        EXPECT_EQ(user[i].pages, r.pages);
        EXPECT_EQ(user[i].rows, (int)r.rows);
        EXPECT_EQ(RunProbe(kDbprobe + " rows --def " + r.definition + options + " " + user[i].name),
                  chunk.Find(r.database, r.table).Csv(r.firstRow, r.rows));
    }
}
