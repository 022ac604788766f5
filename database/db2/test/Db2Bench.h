// DB2 pages on the database tests' volume in memory, recorded as the page
// scan records them (tests only).
#pragma once

#include "database/DbObjectPages.h"
#include "database/db2/test/Db2PageBuilder.h"
#include "database/test/DbTestBench.h"

#include <cstring>

namespace db2page {

inline void PlaceDb2Page(testdb::DbBench& bench, const PageShape& shape, const Bytes& page, ULONGLONG sector,
                         WORD rows)
{
    std::memcpy(&bench.Volume().m_data[(size_t)sector * bench.Volume().m_sectorSize], page.data(), page.size());
    GetDbNormalObjects().AddPageByKeys(sector, (int)shape.key1, (int)shape.key2, (int)shape.key3, rows);
}

// A definition of columns given as (name, type, length, scale, nullable).
struct ColumnShape {
    const char* name;
    int type;
    int length;
    int scale;
    int nullable;
};

inline CDbTableDef MakeDefinition(const char* name, const std::vector<ColumnShape>& columns)
{
    CDbTableDef def;
    std::snprintf(def.name, sizeof def.name, "%s", name);
    for (const ColumnShape& c : columns) {
        CDbColumnDef column;
        column.Set(c.name, c.type, c.length, c.scale, c.nullable, 0, 0);
        def.AddColumn(column);
    }
    return def;
}

} // namespace db2page
