// Writes the corpora of the SQL Server fuzz targets (pages, text trees,
// catalogue volumes) into SQLSERVER_CORPUS_DIR/<target>, made by the page
// builder.
#include "database/sqlserver/test/SqlServerAllocUnitDatabase.h"
#include "database/sqlserver/test/SqlServerDatabaseImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace sqlpage;

namespace {

void Write(const std::string &path, const Bytes &b) {
  std::ofstream o(path, std::ios::binary);
  o.write((const char *)b.data(), (long)b.size());
}

Bytes PageOf(const Bytes &image, int n) {
  return Bytes(image.begin() + (long)n * kPageSize,
               image.begin() + (long)(n + 1) * kPageSize);
}

} // namespace

TEST(SqlServerCorpus, WritesFuzzCorpus) {
  const char *dir = std::getenv("SQLSERVER_CORPUS_DIR");
  if (!dir)
    GTEST_SKIP() << "SQLSERVER_CORPUS_DIR not set";
  std::string root = dir;
  SqlDatabase db;
  Bytes image = db.Image();
  const char *names[] = {"sysobjects", "index",     "sysindexes", "syscolumns",
                         "iam",        "customers", "orders",     "docs",
                         "text",       "ghost"};
  int pages[] = {9, 10, 11, 13, 30, 32, 40, 48, 56, 53};
  for (int i = 0; i < 10; ++i)
    Write(root + "/SqlServerPage/" + names[i], PageOf(image, pages[i]));
  Page torn;
  torn.tornFlag = true;
  torn.tornBits = 0x1 | (0x3 << 2);
  torn.fixedRowLength = 8;
  Row r;
  r.statusA = 0x10;
  r.fixed = Le32(3);
  r.columnCount = 1;
  torn.rows = {BuildRow(r)};
  Write(root + "/SqlServerPage/torn", BuildPage(torn));
  // Text pointers over the database file.
  Bytes small = image;
  Bytes p = TextPointer(56, 3);
  std::copy(p.begin(), p.end(), small.begin());
  small.resize(61 * kPageSize);
  Write(root + "/SqlServerTextTree/small-root", small);
  Bytes tree(8 * kPageSize, 0);
  auto put = [&](uint32_t n, const Bytes &page) {
    std::copy(page.begin(), page.end(), tree.begin() + (long)n * kPageSize);
  };
  Page a;
  a.type = 3;
  a.number = 2;
  a.rows = {TreeNode(5, {{3, 0}, {4, 0}}), TreeNode(2, {{5, 0}, {3, 0}})};
  put(2, BuildPage(a));
  Page b;
  b.type = 3;
  b.number = 3;
  b.rows = {DataRecord(Text(std::string(3000, 'x')))};
  put(3, BuildPage(b));
  Page c;
  c.type = 3;
  c.number = 4;
  c.rows = {DataRecord(Text("second"))};
  put(4, BuildPage(c));
  Page d;
  d.type = 3;
  d.number = 5;
  d.rows = {DataRecord(Text("third"))};
  put(5, BuildPage(d));
  Bytes t1 = tree;
  p = TextPointer(2, 0);
  std::copy(p.begin(), p.end(), t1.begin());
  Write(root + "/SqlServerTextTree/large-root", t1);
  Bytes t2 = tree;
  p = TextPointer(2, 1);
  std::copy(p.begin(), p.end(), t2.begin());
  Write(root + "/SqlServerTextTree/internal-node", t2);
  for (bool v2000 : {true, false}) {
    SqlDatabaseOptions o;
    o.v2000 = v2000;
    SqlDatabase x(o);
    Bytes img = x.Image();
    img.resize(16 * kPageSize);
    Write(root + "/SqlServerCatalog/" + (v2000 ? "v2000" : "v70"), img);
  }
  // 2005 and later: system tables read along their leaf chains, user pages
  // of allocation units that repeat the system tables' ids.
  SqlAllocUnitDatabase units;
  Bytes unitImage = units.Image();
  Write(root + "/SqlServerPage/unit-customers",
        PageOf(unitImage, (int)units.Table("Customers").pages[0]));
  unitImage.resize(80 * kPageSize);
  Write(root + "/SqlServerCatalog/v2005-units", unitImage);
  Page wide;
  wide.fixedRowLength = 8;
  Row w;
  w.statusA = 0x10;
  w.fixed = Le32(3);
  w.columnCount = 1025;
  wide.rows = {BuildRow(w)};
  Write(root + "/SqlServerPage/wide-row", BuildPage(wide));
  // Variable end offsets past 4 KB with bit 15 set.
  Page longRow;
  longRow.fixedRowLength = 8;
  Row l;
  l.fixed = Le32(3);
  l.columnCount = 3;
  l.vars = {Text(std::string(4200, 'a')), Text("beta")};
  l.bit15 = true;
  longRow.rows = {BuildRow(l)};
  Write(root + "/SqlServerPage/long-row-bit15", BuildPage(longRow));
}
