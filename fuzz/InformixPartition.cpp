// Any bytes as the first pages of an Informix chunk on a volume: the
// partition pages of the first partition numbers and of mapped ones, their
// extent lists and the records walked through them, with the systables and
// syscolumns rows read as the catalogue reads them. Nothing may read outside
// a page or loop without end.
#include "database/DbPageGeometry.h"
#include "database/informix/InformixCatalog.h"
#include "database/informix/InformixRootInfo.h"
#include "fuzz/InputVolume.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_totalSectors = volume.m_deviceSectors = size / 512 + 1;
    SetDbEnginePageSize(DB_ENGINE_INFORMIX, 512);
    CInformixRootInfo& info = GetInformixRootInfo();
    info.Clear();
    info.firstTblspacePage = 0;
    for (int order : {1, 2}) {
        // The tblspace extents from the partition page of 0x100001.
        CInformixExtractor tblspace(&volume, order, 4096);
        tblspace.SetRowFilter(DB_ROWS_LIVE | DB_ROWS_DELETED);
        if (tblspace.OpenPartition(INFORMIX_TBLSPACE_PARTITION)) {
            info.tblspaceExtents = tblspace.GetExtents();
            info.tblspaceExtentCount = tblspace.GetExtentCount();
            info.tblspacePageLimit = tblspace.GetPageLimit();
        }
        for (int partnum : {0x100002, 0x100003, 0x100040}) {
            std::vector<InformixCatalogTable> tables;
            std::vector<InformixCatalogColumn> columns;
            ReadInformixSystables(&volume, order, partnum, tables);
            ReadInformixSyscolumns(&volume, order, partnum, columns);
            for (const InformixCatalogColumn& c : columns)
                MakeInformixColumnDef(c);
        }
        info.Clear();
    }
    info.firstTblspacePage = 13;
    return 0;
}
