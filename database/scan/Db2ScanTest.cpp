// The DB2 scan end to end. No DB2 server or data file is at hand: the
// table-space folder (catalogue files SQL00002.DAT and SQL00003.DAT, user
// table files) is made by the tests' builders (database/db2/test/), and
// placed as files of a folder, one after another at odd sectors of a flat
// image, and inside an mkfs.fat image; dbprobe scans them as the wizard
// does and writes the records.
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/db2/test/Db2DatabaseImage.h"
#include "database/scan/DbPageScan.h"
#include "database/test/DbRecoveryFileReader.h"
#include "database/test/DbTestBench.h"
#include "database/test/DbProbeRun.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

using namespace db2page;

namespace {

const std::string& kDbprobe = testdb::DbprobePath();

bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (long)bytes.size());
    return (bool)out;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One object line of the scan: name, object id (key 3), pages, rows, definition.
struct Found {
    std::string name;
    int id = 0;
    int pages = 0;
    int rows = 0;
    std::string definition;
};

std::vector<Found> Objects(const std::string& out)
{
    std::vector<Found> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');)
            f.push_back(x);
        if (f.size() == 9 && (f[0][0] == 'N' || f[0][0] == 'D'))
            found.push_back(Found{f[0], std::stoi(f[1]), std::stoi(f[3]), std::stoi(f[5]), f[8]});
    }
    return found;
}

// The object of a definition with the given row count.
const Found* Find(const std::vector<Found>& found, const std::string& definition, int rows)
{
    for (const Found& f : found)
        if (f.definition == definition && f.rows == rows)
            return &f;
    return nullptr;
}

// Every table of the database found once, under its catalogue definition,
// with its rows as the builder made them; the catalogue objects 5 and 6
// without one; nothing deleted.
void ExpectTheDatabase(const Db2Database& db, const std::string& out, const std::string& source,
                       const std::string& options)
{
    std::vector<Found> found = Objects(out);
    EXPECT_EQ(testdb::Field(out, "result"), "1") << out;
    for (const UserTable& t : db.Tables()) {
        SCOPED_TRACE(t.name + " " + std::to_string(t.key1));
        const Found* f = Find(found, t.name, (int)t.rows.size());
        ASSERT_NE(f, nullptr) << out;
        EXPECT_EQ(f->id, t.fid);
        EXPECT_EQ(f->pages, db.Pages(t));
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " rows " + options + source + " 2 " + f->name), t.Csv());
    }
    int catalogue = 0, deleted = 0;
    for (const Found& f : found) {
        catalogue += (f.id == 5 || f.id == 6) && f.definition == "-" ? 1 : 0;
        deleted += f.name[0] == 'D' ? 1 : 0;
    }
    EXPECT_EQ(catalogue, 2) << out;
    EXPECT_EQ(deleted, 0) << out;
    EXPECT_EQ(found.size(), db.Tables().size() + 2) << out;
}

} // namespace

TEST(Db2Scan, AFlatImageTakesItsCatalogueFromTheFoundObjects)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        TempDir dir;
        Db2Database db(order);
        std::map<std::string, size_t> sectors;
        std::string image = dir.File("space.img");
        ASSERT_TRUE(WriteBytes(image, db.FlatImage(&sectors)));
        for (const auto& [name, sector] : sectors)
            ASSERT_EQ(sector % 2, 1u) << name;
        std::string out = testdb::RunProbe(kDbprobe + " scan " + image + " 2");
        ExpectTheDatabase(db, out, image, "");
        // The definitions of the catalogue, in name order.
        std::string tables = testdb::RunProbe(kDbprobe + " tables " + image + " 2");
        size_t department = tables.find("DEPARTMENT"), employee = tables.find("EMPLOYEE"), notes = tables.find("NOTES");
        EXPECT_LT(department, employee) << tables;
        EXPECT_LT(employee, notes) << tables;
        EXPECT_EQ(tables.find("STAFFVIEW"), std::string::npos) << tables;
        EXPECT_EQ(tables.find("EMPCOPY"), std::string::npos) << tables;
    }
}

TEST(Db2Scan, ATableFileBesideTheCatalogueFiles)
{
    TempDir dir;
    Db2Database db;
    ASSERT_EQ(RunTool("mkdir " + dir.File("space") + " " + dir.File("alone")), 0);
    for (const auto& [name, bytes] : db.Files())
        ASSERT_TRUE(WriteBytes(dir.File("space/" + name), bytes));
    const UserTable& department = db.Table("DEPARTMENT");
    ASSERT_TRUE(WriteBytes(dir.File("alone/" + department.file), db.TableFileOf(department)));
    // The catalogue files of the folder name the table file's object.
    std::string source = dir.File("space/" + department.file);
    std::string out = testdb::RunProbe(kDbprobe + " scan " + source + " 2");
    std::vector<Found> found = Objects(out);
    ASSERT_EQ(found.size(), 1u) << out;
    EXPECT_EQ(found[0].definition, "DEPARTMENT");
    EXPECT_EQ(found[0].rows, 40);
    EXPECT_EQ(found[0].pages, db.Pages(department));
    EXPECT_EQ(testdb::RunProbe(kDbprobe + " rows " + source + " 2 N00001"), department.Csv());
    // Without them the object has no definition.
    std::string alone = testdb::RunProbe(kDbprobe + " scan " + dir.File("alone/" + department.file) + " 2");
    found = Objects(alone);
    ASSERT_EQ(found.size(), 1u) << alone;
    EXPECT_EQ(found[0].definition, "-");
    EXPECT_EQ(found[0].rows, 40);
}

TEST(Db2Scan, EveryOutputModeEqualsTheBuildersRows)
{
    TempDir dir;
    Db2Database db;
    std::string image = dir.File("space.img");
    ASSERT_TRUE(WriteBytes(image, db.FlatImage()));
    const UserTable& employee = db.Table("EMPLOYEE");
    std::vector<Found> found = Objects(testdb::RunProbe(kDbprobe + " scan " + image + " 2"));
    const Found* object = Find(found, "EMPLOYEE", 300);
    ASSERT_NE(object, nullptr);
    std::map<int, std::string> folders;
    for (int mode = 1; mode <= 5; ++mode) {
        folders[mode] = dir.File("out" + std::to_string(mode));
        ASSERT_EQ(RunTool("mkdir " + folders[mode]), 0);
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " write " + image + " 2 " + object->name + " " + std::to_string(mode) + " " +
                           folders[mode]),
                  "records\t300\n")
            << mode;
    }
    std::string base = "/" + object->name;
    std::string csv = employee.Csv();
    EXPECT_EQ(ReadText(folders[3] + base + ".csv"), csv);
    EXPECT_EQ(ReadText(folders[1] + base + ".dat"), csv.substr(csv.find("\r\n") + 2));
    // isql: texts and dates quoted, NULLs written as NULL.
    std::string isql = ReadText(folders[2] + base + "-0.dat");
    for (int r : {0, 3, 299}) {
        const std::vector<Cell>& row = employee.rows[(size_t)r];
        std::string values = "VALUES (";
        for (size_t c = 0; c < row.size(); ++c)
            values += std::string(c ? "," : "") +
                      (row[c].null ? "NULL" : row[c].quoted ? "'" + row[c].text + "'" : row[c].text);
        EXPECT_NE(isql.find(values + ");"), std::string::npos) << values;
    }
    // Unload: the texts between separators, NULLs empty.
    std::string unload = ReadText(folders[4] + base + ".unl");
    const std::vector<Cell>& first = employee.rows[0];
    std::string line;
    for (const Cell& cell : first)
        line += (cell.null ? "" : cell.text) + "|";
    EXPECT_EQ(unload.substr(0, line.size() + 2), line + "\r\n");
    // The recovery file: every value's text, NULLs as the marker.
    RecoveryFile recovery(ReadText(folders[5] + base + ".dat"));
    ASSERT_TRUE(recovery.ok);
    EXPECT_EQ(recovery.engine, 2);
    ASSERT_EQ(recovery.records.size(), 300u);
    for (size_t r = 0; r < 300; ++r)
        for (size_t c = 0; c < employee.rows[r].size(); ++c) {
            const Cell& cell = employee.rows[r][c];
            ASSERT_EQ(recovery.records[r][c].has_value(), !cell.null) << r << "," << c;
            if (!cell.null)
                EXPECT_EQ(*recovery.records[r][c], cell.text) << r << "," << c;
        }
}

TEST(Db2Scan, TableFilesAtOddSectorsOfAFatImage)
{
    TempDir dir;
    Db2Database db;
    std::string image = dir.File("fat.img");
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 1 -S 512 " + image + " 8192 >/dev/null"), 0);
    ASSERT_TRUE(WriteBytes(dir.File("pad.bin"), Bytes(2 * 512, 0x5A)));
    std::string files = dir.File("pad.bin");
    for (const auto& [name, bytes] : db.Files()) {
        ASSERT_TRUE(WriteBytes(dir.File(name), bytes));
        files += " " + dir.File(name);
    }
    ASSERT_EQ(RunTool("mcopy -i " + image + " " + files + " ::/"), 0);
    // Where the first table file landed: an odd sector.
    Bytes bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    Bytes first = db.SysTablesFile();
    first.resize(8192);
    size_t sector = 0;
    for (size_t s = 0; s + 8192 <= bytes.size(); ++s)
        if (std::equal(first.begin(), first.end(), bytes.begin() + (long)(s * 512))) {
            sector = s;
            break;
        }
    ASSERT_NE(sector, 0u);
    EXPECT_EQ(sector % 2, 1u) << sector;
    std::string out = testdb::RunProbe(kDbprobe + " scan --fs " + image + " 2");
    ExpectTheDatabase(db, out, image, "--fs ");
}

namespace {

class QuietHost : public IDbPageScanHost {
public:
    void SetText(int, const char*) override {}
    void SetProgress(int) override {}
    void Pump() override {}
    bool IsCancelRequested() override { return false; }
    void ShowMessage(int) override {}
};

} // namespace

TEST(Db2Scan, TheFirstAcceptedPageGivesTheByteOrder)
{
    CDbTableDef def = MakeDefinition("T", {{"A", 12, 4, 0, 0}});
    // A big-endian page, then little-endian ones: only the first order is found.
    struct Case {
        DWORD scanOrder;
        int normalObjects;
        int rowsOfFirst;
    } cases[] = {{0, 1, 3}, {2, 1, 3}, {1, 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanOrder);
        testdb::DbBench bench(512);
        PageShape big;
        big.order = 2;
        big.key3 = 9;
        std::vector<Bytes> rows;
        for (int i = 0; i < 3; ++i)
            rows.push_back(BuildRow(def, {Integer(i, 2)}, 2));
        Bytes page = BuildPage(big, rows);
        std::memcpy(&bench.Volume().m_data[5 * 512], page.data(), page.size());
        PageShape little;
        little.key3 = 10;
        rows.clear();
        for (int i = 0; i < 5; ++i)
            rows.push_back(BuildRow(def, {Integer(i, 1)}, 1));
        for (ULONGLONG s : {101, 203}) {
            page = BuildPage(little, rows);
            std::memcpy(&bench.Volume().m_data[(size_t)s * 512], page.data(), page.size());
        }
        bench.Doc().m_dbEngine = DB_ENGINE_DB2;
        bench.Doc().m_dbScanByteOrder = c.scanOrder;
        QuietHost host;
        ASSERT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, 511, host), 1);
        ASSERT_EQ(GetDbNormalObjects().GetCount(), c.normalObjects);
        EXPECT_EQ(GetDbNormalObjects().GetAt(0)->rowCount, (ULONGLONG)c.rowsOfFirst);
        EXPECT_EQ(GetDbNormalObjects().GetAt(0)->objectId, c.rowsOfFirst == 3 ? 9 : 10);
        EXPECT_EQ(GetDbDeletedObjects().GetCount(), 0);
        // The scan keeps its order to itself.
        EXPECT_EQ(bench.Doc().m_dbByteOrder, 0u);
    }
}

TEST(Db2Scan, PagesAreRecordedByTheirFigures)
{
    testdb::DbBench bench;
    struct Case {
        int live, second, deleted, fourth;
        ULONGLONG normalRows, deletedRows;
    } cases[] = {{3, 0, 0, 0, 3, 0}, {0, 0, 4, 0, 0, 4}, {2, 0, 5, 0, 2, 5}, {0, 1, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}};
    int key = 1;
    for (const Case& c : cases) {
        ++key;
        ASSERT_TRUE(RecordDb2Page(64, key, 2, 3, c.live, c.second, c.deleted, c.fourth));
        CDbObjectPages* normal = GetDbNormalObjects().FindByKeys(key, 2, 3);
        CDbObjectPages* deleted = GetDbDeletedObjects().FindByKeys(key, 2, 3);
        EXPECT_EQ(normal != nullptr, c.live || c.second) << key;
        EXPECT_EQ(deleted != nullptr, c.deleted || c.fourth) << key;
        if (normal)
            EXPECT_EQ(normal->rowCount, c.normalRows);
        if (deleted)
            EXPECT_EQ(deleted->rowCount, c.deletedRows);
    }
}

// Public DB2 table-space folders (for example those of a sample database)
// under real/db2/ of the shared fixtures: each folder holds the catalogue
// files and table files, and FOLDER.rows lists "TABLE<TAB>ROWS" lines from
// its description. Each table file is scanned with the catalogue beside it.
TEST(Db2Scan, PublicTableSpacesWhenPresent)
{
    std::string fixtures = SharedFixtureDir();
    std::string folder = fixtures.empty() ? "" : fixtures + "/real/db2";
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0)
        GTEST_SKIP() << "no real DB2 table-space files: ../shared/fixtures/real/db2/ is absent";
    int seen = 0;
    DIR* d = opendir(folder.c_str());
    std::vector<std::string> spaces;
    while (dirent* e = d ? readdir(d) : nullptr)
        if (stat((folder + "/" + e->d_name + "/SQL00002.DAT").c_str(), &st) == 0)
            spaces.push_back(e->d_name);
    if (d)
        closedir(d);
    for (const std::string& space : spaces) {
        SCOPED_TRACE(space);
        ++seen;
        std::map<std::string, int> rows;
        DIR* files = opendir((folder + "/" + space).c_str());
        while (dirent* e = files ? readdir(files) : nullptr) {
            std::string name = e->d_name;
            if (name.size() != 12 || name.compare(0, 3, "SQL") != 0 || name.compare(8, 4, ".DAT") != 0)
                continue;
            std::string out = testdb::RunProbe(kDbprobe + " scan " + folder + "/" + space + "/" + name + " 2");
            EXPECT_EQ(testdb::Field(out, "result"), "1") << name;
            for (const Found& f : Objects(out))
                rows[f.definition] += f.rows;
        }
        if (files)
            closedir(files);
        std::istringstream expected(ReadText(folder + "/" + space + ".rows"));
        for (std::string line; std::getline(expected, line);) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos)
                EXPECT_EQ(rows[line.substr(0, tab)], std::stoi(line.substr(tab + 1))) << line;
        }
    }
    if (seen == 0)
        GTEST_SKIP() << "no table-space folder in " << folder;
}
