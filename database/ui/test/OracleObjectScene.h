// Test scene of the database windows: one Oracle object (id 500) of
// numbered records built from the block layout in a document over a volume
// in memory, with the definitions the test gives.
#pragma once

#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/oracle/test/OracleDictionaryImage.h"
#include "database/test/DbTestBench.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace dbscene {

using namespace orablk;

// Object 500: records of `values` columns (a number and texts), 40 to a
// block; the scan recorded `maxColumns` columns for it.
inline void PlaceObject(testdb::DbBench& bench, int records, int values, int maxColumns)
{
    for (int first = 0, block = 0; first < records; first += 40, ++block) {
        Block b;
        b.objectId = 500;
        b.address = FileBlock(100 + (uint32_t)block);
        for (int i = first; i < std::min(first + 40, records); ++i) {
            Row r;
            r.values.push_back(N(i));
            for (int c = 1; c < values; ++c)
                r.values.push_back(V("v" + std::to_string(i) + "_" + std::to_string(c)));
            b.rows.push_back(r);
        }
        Bytes bytes = Build(b);
        ULONGLONG sector = 16 + 16 * (ULONGLONG)block;
        std::memcpy(&bench.Volume().m_data[sector * 512], bytes.data(), bytes.size());
        GetDbNormalObjects().AddPage(sector, 500, 2, b.address, (WORD)b.rows.size(), 1, maxColumns);
    }
}

// A definition of a NUMBER and texts; 'D' in kinds makes that column a DATE.
inline CDbTableDef* Def(const char* name, const std::string& kinds)
{
    auto* def = new CDbTableDef;
    snprintf(def->name, sizeof def->name, "%s", name);
    for (size_t i = 0; i < kinds.size(); ++i) {
        CDbColumnDef c;
        std::string n = "C" + std::to_string(i + 1);
        int type = kinds[i] == 'N' ? 10 : kinds[i] == 'D' ? 20 : 1;
        c.Set(n.c_str(), type, type == 1 ? 40 : 0, 0, 1, (short)(i + 1), 0);
        def->AddColumn(c);
    }
    return def;
}

struct Scene {
    Scene(int records, int values, int maxColumns, std::vector<CDbTableDef*> defs)
    {
        GetDbTableList().RemoveAll();
        bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
        PlaceObject(bench, records, values, maxColumns);
        for (CDbTableDef* d : defs)
            GetDbTableList().Add(d);
        bench.MakeRecords();
        record = bench.Normal(0);
        object = FindDbObjectPages(record);
    }
    ~Scene() { GetDbTableList().RemoveAll(); }
    void Give(const char* name) { snprintf(object->tableName, sizeof object->tableName, "%s", name); }
    std::string Name() const { return object ? object->tableName : "?"; }
    testdb::DbBench bench{4096};
    CFileRecord* record = nullptr;
    CDbObjectPages* object = nullptr;
};

} // namespace dbscene
