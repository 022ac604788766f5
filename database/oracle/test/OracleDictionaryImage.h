// A small Oracle datafile for the tests (tests only): the segment headers
// and blocks of the object table and of the dictionary cluster, and the
// data blocks of the tables they describe, placed from a data start sector
// (block b at dataStart + b * 16 sectors of 512 bytes).
#pragma once

#include "database/oracle/test/OracleBlockBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orablk {

struct PlacedBlock {
    size_t sector;
    Bytes bytes;
};

inline uint32_t FileBlock(uint32_t block)
{
    return 0x00400000u | block; // file 1
}

inline Row KeyRow(long long objectNumber)
{
    Row r;
    r.flag = 0x2C;
    r.values = {N(objectNumber)};
    return r;
}

// A cluster block: key rows (table 0), table rows (table 1) and column rows (table 5).
inline Block ClusterBlock(uint32_t block, int order, uint8_t format, const std::vector<Row>& keys,
                          const std::vector<Row>& tables, const std::vector<Row>& columns)
{
    Block b;
    b.order = order;
    b.format = format;
    b.objectId = format == 1 ? 1 : 2;
    b.address = FileBlock(block);
    int k = (int)keys.size(), t = (int)tables.size(), c = (int)columns.size();
    b.rows = keys;
    b.rows.insert(b.rows.end(), tables.begin(), tables.end());
    b.rows.insert(b.rows.end(), columns.begin(), columns.end());
    b.tableDirectory = {{0, k}, {k, t}, {k + t, 0}, {k + t, 0}, {k + t, 0}, {k + t, c}};
    return b;
}

inline Block ObjectBlock(uint32_t block, int order, uint8_t format, std::vector<Row> rows)
{
    Block b;
    b.order = order;
    b.format = format;
    b.objectId = format == 1 ? 17 : 18;
    b.address = FileBlock(block);
    b.rows = std::move(rows);
    return b;
}

// Tables EMP (301), DEPT (302), SALES_P1 (303, a partition), DOCS (305,
// no table row) and LONGTAB (306, five columns, the third LONG, its
// columns 3 to 5 in the next cluster block). A view (304) and a second row
// of 301 are left out by the reader.
inline std::vector<PlacedBlock> DictionaryBlocksV2(size_t dataStart, int order)
{
    auto at = [&](uint32_t block) { return dataStart + 16 * (size_t)block; };
    std::vector<PlacedBlock> out;
    SegmentHeader objects;
    objects.order = order;
    objects.address = FileBlock(10);
    objects.objectNumber = 18;
    objects.extents = {{FileBlock(10), 3}, {FileBlock(30), 1}};
    out.push_back({at(10), BuildSegmentHeader(objects)});
    out.push_back({at(11), Build(ObjectBlock(11, order, 2,
                                             {ObjectRowV2(301, 5, "EMP", 2), ObjectRowV2(302, 5, "DEPT", 2),
                                              ObjectRowV2(303, 5, "SALES_P1", 19), ObjectRowV2(304, 5, "EMP_VIEW", 4),
                                              ObjectRowV2(301, 5, "EMP_DUP", 2), ObjectRowV2(305, 5, "DOCS", 2)}))});
    out.push_back({at(30), Build(ObjectBlock(30, order, 2, {ObjectRowV2(306, 5, "LONGTAB", 2)}))});
    SegmentHeader cluster;
    cluster.order = order;
    cluster.address = FileBlock(20);
    cluster.objectNumber = 2;
    cluster.extents = {{FileBlock(20), 3}};
    out.push_back({at(20), BuildSegmentHeader(cluster)});
    std::vector<Row> columns = {
        ColumnRowV2({1, "EMPNO", 2, 22, 4, 0, true, 0, 0}, 0),
        ColumnRowV2({2, "ENAME", 1, 10, -1, -1, false, 873, 1}, 0),
        ColumnRowV2({3, "HIRED", 12, 7, -1, -1, false, 0, 0}, 0),
        ColumnRowV2({1, "DEPTNO", 2, 22, 2, 0, true, 0, 0}, 1),
        ColumnRowV2({2, "DNAME", 1, 20, -1, -1, false, 1, 1}, 1),
        ColumnRowV2({1, "AMOUNT", 2, 22, -1, -1, false, 0, 0}, 2),
        ColumnRowV2({1, "C1", 2, 22, -1, -1, false, 0, 0}, 3),
        ColumnRowV2({2, "C2", 1, 5, -1, -1, false, 1, 1}, 3),
    };
    out.push_back({at(21), Build(ClusterBlock(21, order, 2, {KeyRow(301), KeyRow(302), KeyRow(303), KeyRow(306)},
                                              {TableRowV2(301, 3, 0), TableRowV2(302, 2, 1), TableRowV2(303, 1, 2),
                                               TableRowV2(306, 5, 3)},
                                              columns))});
    std::vector<Row> rest = {
        ColumnRowV2({3, "LONGCOL", 8, 0, -1, -1, false, 1, 1}, 0),
        ColumnRowV2({4, "C4", 12, 7, -1, -1, false, 0, 0}, 0),
        ColumnRowV2({5, "C5", 23, 16, -1, -1, false, 0, 0}, 0),
    };
    out.push_back({at(22), Build(ClusterBlock(22, order, 2, {}, {}, rest))});
    return out;
}

// Generation 1: the object table (17) and the cluster (1), format byte 1.
inline std::vector<PlacedBlock> DictionaryBlocksV1(size_t dataStart, int order)
{
    auto at = [&](uint32_t block) { return dataStart + 16 * (size_t)block; };
    std::vector<PlacedBlock> out;
    SegmentHeader objects;
    objects.order = order;
    objects.format = 1;
    objects.address = FileBlock(10);
    objects.objectNumber = 17;
    objects.extents = {{FileBlock(10), 2}};
    out.push_back({at(10), BuildSegmentHeader(objects)});
    out.push_back({at(11), Build(ObjectBlock(11, order, 1,
                                             {ObjectRowV1(401, 3, "ORDERS", 2), ObjectRowV1(402, 3, "ITEMS", 2),
                                              ObjectRowV1(403, 3, "ORDERS_IX", 1)}))});
    SegmentHeader cluster = objects;
    cluster.address = FileBlock(20);
    cluster.objectNumber = 1;
    cluster.extents = {{FileBlock(20), 1}};
    out.push_back({at(20), BuildSegmentHeader(cluster)});
    return out;
}

// Data blocks of EMP (301) matching its dictionary columns.
inline std::vector<PlacedBlock> EmpBlocks(size_t dataStart, int order)
{
    auto at = [&](uint32_t block) { return dataStart + 16 * (size_t)block; };
    auto emp = [](long long no, const std::string& name, int year) {
        Row r;
        r.flag = 0x2C;
        r.values = {N(no), V(name), V(Date(year, 4, 1, 9, 0, 0))};
        return r;
    };
    Block b;
    b.order = order;
    b.objectId = 301;
    b.address = FileBlock(40);
    b.rows = {emp(7369, "SMITH", 1980), emp(7499, "ALLEN", 1981)};
    Block c = b;
    c.address = FileBlock(41);
    c.rows = {emp(7521, "WARD", 1981)};
    return {{at(40), Build(b)}, {at(41), Build(c)}};
}

} // namespace orablk
