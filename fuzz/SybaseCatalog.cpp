// Any bytes as the start of a volume holding a Sybase database: the
// geometry detector, then the catalogue read under each version family's
// lists along page chains. Nothing may read outside a page, loop without
// end or leave a name without its end.
#include "database/DatabaseCore.h"
#include "database/DbPageGeometry.h"
#include "database/DbTableDef.h"
#include "database/sybase/SybaseCatalog.h"
#include "database/sybase/SybaseExtractor.h"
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
    doc.m_dbEngine = 3;
    CDbTableList& list = GetDbTableList();
    SybaseGeometry g;
    if (DetectSybaseGeometry(&volume, &g)) {
        if (!IsSybasePageSize(g.pageSize) || (g.byteOrder != 1 && g.byteOrder != 2) || (g.version != 2 && g.version != 3))
            std::abort();
    }
    for (int version : {0, 2, 3}) {
        list.RemoveAll();
        SetDbPageSize(g.pageSize ? (ULONGLONG)g.pageSize : 2048, 512);
        SetSybaseBaseOffset(g.baseOffset);
        doc.m_dbScanByteOrder = (DWORD)(g.byteOrder ? g.byteOrder : 1);
        ScanSybaseCatalogVersion(doc, &volume, version);
        for (int i = 0; i < list.GetCount(); ++i) {
            const CDbTableDef* def = list.GetAt(i);
            if (!std::memchr(def->name, 0, sizeof def->name))
                std::abort();
            for (int c = 0; c < def->GetColumnCount(); ++c)
                if (!std::memchr(def->GetColumn(c)->name, 0, sizeof def->GetColumn(c)->name))
                    std::abort();
        }
    }
    list.RemoveAll();
    SetSybaseBaseOffset(0);
    SetDbPageSize(8192, 512);
    return 0;
}
