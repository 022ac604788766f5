// The SQL Server scan over a database file in the 2005-and-later layout,
// whose pages carry allocation units: every table found under its own name
// with the Northwind row counts, its CSV read back by Python's csv module,
// the chain builder's split, and the file read through its page maps.
#include "database/scan/test/DbProbeRun.h"
#include "database/sqlserver/test/SqlServerAllocUnitDatabase.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace sqlpage;
using namespace dbprobe;

namespace {

struct Line {
    std::string name;
    int objectId = 0;
    int kind = 0;
    int rows = 0;
    std::string definition;
};

// The scan's object lines by definition name (objects without one under their own name).
std::map<std::string, Line> ObjectsByDefinition(const std::string& out, char collection = 'N')
{
    std::map<std::string, Line> found;
    for (const std::vector<std::string>& f : ObjectLineFields(out))
        if (f[0][0] == collection)
            found[f[8] == "-" ? f[0] : f[8]] = Line{f[0], std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[5]), f[8]};
    return found;
}

const std::map<std::string, int> kNorthwindRows = {
    {"Categories", 8},  {"Customers", 91}, {"Employees", 9}, {"EmployeeTerritories", 49},
    {"Order Details", 2155}, {"Orders", 830}, {"Products", 77}, {"Region", 4},
    {"Shippers", 3},    {"Suppliers", 29}, {"Territories", 53},
};

// Python's csv module over a file: "records fields-per-record..." on the first line, then the given record.
std::string ReadCsvWithPython(const std::string& path, int record)
{
    std::string py = "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], encoding='cp932', "
                     "newline=''))); print(len(r), *sorted(set(len(x) for x in r))); print(repr(r[int(sys.argv[2])]))\" " +
                     path + " " + std::to_string(record);
    return RunProbe(py);
}

// dbprobe's output (errors included) for writing an object in a mode into a new folder.
std::string WriteObjectInto(const std::string& path, const std::string& object, int mode, const std::string& folder)
{
    return RunProbe("(mkdir " + folder + " && " + kDbprobe + " write " + path + " 4 " + object + " " +
                    std::to_string(mode) + " " + folder + " 2>&1)");
}

} // namespace

TEST(SqlServerAllocUnitScan, EveryTableUnderItsOwnNameWithItsRows)
{
    TempDir dir;
    SqlAllocUnitDatabase db;
    std::string path = dir.File("northwind.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    for (const char* chains : {"", "--chains "}) {
        SCOPED_TRACE(chains);
        std::string out = RunProbe(kDbprobe + " scan " + chains + path + " 4");
        std::map<std::string, Line> found = ObjectsByDefinition(out);
        for (const auto& [name, rows] : kNorthwindRows) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(found.count(name)) << out;
            EXPECT_EQ(found[name].rows, rows);
            EXPECT_EQ(found[name].objectId, (int)db.Table(name).unit);
            EXPECT_EQ(found[name].kind, 1);
        }
        // The system tables of the same page object ids stay apart, and no
        // live table is listed as deleted.
        int systemUnits = 0;
        for (const auto& [name, line] : found)
            if (line.kind == 0 && (line.objectId == 5 || line.objectId == 7 || line.objectId == 34 || line.objectId == 41))
                ++systemUnits;
        EXPECT_EQ(systemUnits, 4) << out;
        EXPECT_EQ(ObjectsByDefinition(out, 'D').size(), 0u) << out;
        EXPECT_EQ(Field(out, "result"), "1");
    }
}

TEST(SqlServerAllocUnitScan, CsvOfEveryTableReadsBackWithOneFieldCount)
{
    TempDir dir;
    SqlAllocUnitDatabase db;
    std::string path = dir.File("northwind.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    std::map<std::string, Line> found = ObjectsByDefinition(RunProbe(kDbprobe + " scan " + path + " 4"));
    for (const auto& [name, rows] : kNorthwindRows) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(found.count(name));
        std::string folder = dir.File("csv-" + found[name].name);
        ASSERT_EQ(WriteObjectInto(path, found[name].name, 3, folder), "records\t" + std::to_string(rows) + "\n");
        std::string csv = folder + "/" + found[name].name + ".csv";
        std::string columns = std::to_string(db.Table(name).columns.size());
        std::string read = ReadCsvWithPython(csv, 1);
        // The header line and one record per row, each with the table's fields.
        EXPECT_EQ(read.substr(0, read.find('\n')), std::to_string(rows + 1) + " " + columns) << read;
        if (name == "Customers") {
            EXPECT_NE(read.find("'Alfreds, \"Futterkiste\"\\nBerlin'"), std::string::npos) << read;
            // A NULL is an empty field.
            EXPECT_NE(ReadCsvWithPython(csv, 4).find("'Company 3', '', "), std::string::npos);
        }
        // ntext as its text, image as a hex literal, a NULL image empty.
        if (name == "Categories") {
            EXPECT_NE(read.find("'" + SqlAllocUnitDatabase::DescriptionText(0) + "', '0x151C2F000000FF']"),
                      std::string::npos)
                << read;
            EXPECT_NE(ReadCsvWithPython(csv, 8).find("', '']"), std::string::npos);
        }
        if (name == "Employees") {
            EXPECT_NE(read.find("'" + SqlAllocUnitDatabase::NotesText(0) + "'"), std::string::npos) << read;
        }
    }
}

TEST(SqlServerAllocUnitScan, SingleDatafileReadThroughItsPageMaps)
{
    TempDir dir;
    SqlAllocUnitDatabase db;
    std::string path = dir.File("northwind.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    std::string out = RunProbe(kDbprobe + " files 4 " + path);
    for (const auto& [name, rows] : kNorthwindRows) {
        SCOPED_TRACE(name);
        std::string line = name + "\t";
        size_t at = out.find("\n" + line);
        if (out.compare(0, line.size(), line) == 0)
            at = 0;
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream fields(out.substr(at + (at ? 1 : 0), out.find('\n', at + 1) - at));
        std::string n, id, records;
        std::getline(fields, n, '\t');
        std::getline(fields, id, '\t');
        std::getline(fields, records, '\t');
        EXPECT_EQ(records, std::to_string(rows)) << out;
    }
    // Without its catalogue the file says why no table is read.
    Bytes image = db.Image();
    std::fill(image.begin() + 16 * (long)kPageSize, image.begin() + 40 * (long)kPageSize, 0);
    ASSERT_TRUE(WriteBytes(path, image));
    std::string why = RunProbe("(" + kDbprobe + " files 4 " + path + " 2>&1; echo status $?)");
    EXPECT_NE(why.find("no catalogue found"), std::string::npos) << why;
    EXPECT_NE(why.find("no table definitions were read\nstatus 1"), std::string::npos) << why;
}

TEST(SqlServerAllocUnitScan, NamesThatNeedQuotingAreQuotedOrRefusedWithTheReason)
{
    TempDir dir;
    SqlAllocUnitDatabase db;
    std::string path = dir.File("northwind.mdf");
    ASSERT_TRUE(WriteBytes(path, db.Image()));
    std::map<std::string, Line> found = ObjectsByDefinition(RunProbe(kDbprobe + " scan " + path + " 4"));
    ASSERT_TRUE(found.count("Order Details"));
    std::string object = found["Order Details"].name;
    // The definition's CREATE TABLE text, bracketed as SQL Server writes it.
    std::string tables = RunProbe(kDbprobe + " tables " + path + " 4");
    size_t at = tables.find("CREATE TABLE [Order Details]");
    ASSERT_NE(at, std::string::npos) << tables;
    std::string create = tables.substr(at, tables.find(");", at) + 2 - at);
    // The script, without the lines only SQL Server knows, loads into sqlite3.
    std::string out = dir.File("isql");
    ASSERT_EQ(WriteObjectInto(path, object, 2, out), "records\t2155\n");
    ASSERT_TRUE(WriteBytes(dir.File("create.sql"), create + "\n"));
    std::string count = RunProbe("cd " + dir.Path() + " && (cat create.sql; grep -h -v -x -e 'GO.' -e 'SET DATEFORMAT dmy.' " +
                                 out + "/" + object + "-*.dat) | sqlite3 nw.db && sqlite3 nw.db "
                                 "'SELECT COUNT(*), SUM(Quantity), MAX(OrderID) FROM \"Order Details\"'");
    int quantity = 0;
    for (int r = 0; r < 2155; ++r)
        quantity += r % 100;
    EXPECT_EQ(count, "2155|" + std::to_string(quantity) + "|2155\n");
    // The recovery file's insert statement brackets it too.
    std::string recovery = dir.File("recovery");
    ASSERT_EQ(WriteObjectInto(path, object, 5, recovery), "records\t2155\n");
    EXPECT_NE(ReadText(recovery + "/" + object + ".dat").find("insert into [Order Details](OrderID,ProductID,"),
              std::string::npos);
    // The unload output cannot name it: refused, and dbprobe says why.
    std::string refused = WriteObjectInto(path, object, 4, dir.File("unload"));
    EXPECT_NE(refused.find("a table or column name this output cannot write (Order Details)"), std::string::npos)
        << refused;
}

TEST(SqlServerAllocUnitScan, GuessedDefinitionsWriteCleanCsv)
{
    // Without the catalogue every table's definition is guessed from its rows.
    TempDir dir;
    SqlAllocUnitDatabase db;
    Bytes image = db.Image();
    std::fill(image.begin() + 16 * (long)kPageSize, image.begin() + 40 * (long)kPageSize, 0);
    std::string path = dir.File("nocatalogue.mdf");
    ASSERT_TRUE(WriteBytes(path, image));
    std::string out = RunProbe(kDbprobe + " scan " + path + " 4");
    std::map<std::string, Line> found = ObjectsByDefinition(out);
    std::map<int, const UnitTable*> byUnit;
    for (const UnitTable& t : db.Tables())
        byUnit[(int)t.unit] = &t;
    int tables = 0;
    for (const auto& [name, line] : found) {
        if (line.kind != 1 || !byUnit.count(line.objectId))
            continue;
        const UnitTable& t = *byUnit[line.objectId];
        SCOPED_TRACE(t.name);
        ++tables;
        EXPECT_EQ(line.rows, t.rows);
        std::string folder = dir.File("csv-" + line.name);
        ASSERT_EQ(WriteObjectInto(path, line.name, 3, folder), "records\t" + std::to_string(t.rows) + "\n");
        std::string csv = folder + "/" + line.name + ".csv";
        std::string text = ReadText(csv);
        EXPECT_EQ(text.find('\0'), std::string::npos) << t.name;
        std::string read = ReadCsvWithPython(csv, 1);
        std::string counts = read.substr(0, read.find('\n'));
        // One field count: "records fields".
        EXPECT_EQ(counts.find(' '), counts.rfind(' ')) << read << text.substr(0, 600);
        EXPECT_EQ(counts.substr(0, counts.find(' ')), std::to_string(t.rows + 1)) << read;
    }
    EXPECT_EQ(tables, 11) << out;
    // A fixed part of UTF-16 text (Customers' nchar key) is NCHAR; one of numbers is BINARY.
    std::string definitions = RunProbe(kDbprobe + " tables " + path + " 4");
    EXPECT_NE(definitions.find("FIELD001\tNCHAR(10)"), std::string::npos) << definitions;
    EXPECT_NE(definitions.find("FIELD001\tBINARY(22)"), std::string::npos) << definitions;
}
