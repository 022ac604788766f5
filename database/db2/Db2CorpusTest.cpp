// Writes the corpora of the DB2 fuzz targets (pages of either order, with
// sector marks, and catalogue volumes) into DB2_CORPUS_DIR/<target>, made
// by the tests' page builder.
#include "database/db2/test/Db2DatabaseImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace db2page;

namespace {

// The target folders must already exist under the root, as std::ofstream creates files but no
// folders.
void Write(const std::string& path, const Bytes& b)
{
    std::ofstream o(path, std::ios::binary);
    o.write((const char*)b.data(), (long)b.size());
}

// The file must hold at least one page of 8192 bytes, or the range would run past its end.
Bytes FirstPage(const Bytes& file)
{
    return Bytes(file.begin(), file.begin() + 8192);
}

} // namespace

TEST(Db2Corpus, WritesFuzzCorpus)
{
    const char* dir = std::getenv("DB2_CORPUS_DIR");
    if (!dir)
        GTEST_SKIP() << "DB2_CORPUS_DIR not set";
    std::string root = dir;
    for (int order : {1, 2}) {
        Db2Database db(order);
        std::string o = order == 1 ? "-le" : "-be";
        Write(root + "/Db2Page/employee" + o, FirstPage(db.TableFileOf(db.Table("EMPLOYEE"))));
        Write(root + "/Db2Page/department" + o, FirstPage(db.TableFileOf(db.Table("DEPARTMENT"))));
        Write(root + "/Db2Page/systables" + o, FirstPage(db.SysTablesFile()));
        Write(root + "/Db2Page/syscolumns" + o, FirstPage(db.SysColumnsFile()));
        // The two table files are joined into one corpus file, the SYSTABLES pages first, so that
        // one input carries both halves of the catalogue.
        Bytes catalogue = db.SysTablesFile(), columns = db.SysColumnsFile();
        catalogue.insert(catalogue.end(), columns.begin(), columns.end());
        Write(root + "/Db2Catalog/catalogue" + o, catalogue);
    }
    Db2Database db;
    const UserTable& department = db.Table("DEPARTMENT");
    std::vector<Bytes> rows;
    for (const std::vector<Cell>& row : department.rows)
        rows.push_back(BuildRow(department.def, row, 1));
    PageShape marked;
    // In the reader, kind 10 takes 1 off the first byte of each marked sector whose bit is clear,
    // and a zero first-slot word starts the slot walk at slot 4 instead of 0.
    marked.markKind = 10;
    marked.markA = 0x5A5A;
    marked.firstSlotWord = 0;
    Write(root + "/Db2Page/marked", BuildPage(marked, rows));
    Write(root + "/Db2Catalog/systables-only", db.SysTablesFile());
}
