// Any bytes as a volume holding a DB2 catalogue table file from its start:
// SYSTABLES and then SYSCOLUMNS read page by page in file-scan mode, and
// the definitions made of their rows. Nothing may read outside a page, loop
// without end or leave a name without its end.
#include "database/DatabaseCore.h"
#include "database/DbTableDef.h"
#include "database/db2/Db2Catalog.h"
#include "engine/CorvessaDoc.h"
#include "fuzz/InputVolume.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_totalSectors = volume.m_deviceSectors = size / 512 + 1;
    CCorvessaDoc doc;
    doc.m_dbEngine = 2;
    std::vector<Db2CatalogTable> tables;
    std::vector<Db2CatalogColumn> columns;
    ReadDb2CatalogVolume(doc, &volume, true, tables, columns);
    ReadDb2CatalogVolume(doc, &volume, false, tables, columns);
    SortDb2CatalogTables(tables);
    SortDb2CatalogColumns(columns);
    CDbTableList list;
    MakeDb2TableDefs(tables, columns, list);
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDbTableDef* def = list.GetAt(i);
        if (!std::memchr(def->name, 0, sizeof def->name))
            std::abort();
        for (int c = 0; c < def->GetColumnCount(); ++c)
            if (!std::memchr(def->GetColumn(c)->name, 0, sizeof def->GetColumn(c)->name))
                std::abort();
    }
    return 0;
}
