#include "database/DbPageGeometry.h"

DbPageGeometry g_dbGeometry;

namespace {
const ULONGLONG kDefaultPageSizes[] = {0, 8192, 8192, 2048, 8192, 4096, 4096};
}

void ApplyDbSectorSize(WORD sectorSize)
{
    if (sectorSize == 0)
        return;
    g_dbGeometry.sectorsPerPage = g_dbGeometry.pageSize / sectorSize;
    g_dbGeometry.sectorsPerBlock = DB_BLOCK_SIZE / sectorSize;
}

void SetDbPageSize(ULONGLONG pageSize, WORD sectorSize)
{
    g_dbGeometry.pageSize = pageSize;
    ApplyDbSectorSize(sectorSize);
}

ULONGLONG GetDbEngineDefaultPageSize(int engineType)
{
    if (engineType < DB_ENGINE_ORACLE || engineType > DB_ENGINE_ACCESS)
        return 0;
    return kDefaultPageSizes[engineType];
}

void SetDbEnginePageSize(int engineType, WORD sectorSize)
{
    ULONGLONG size = GetDbEngineDefaultPageSize(engineType);
    if (size)
        SetDbPageSize(size, sectorSize);
}

bool IsDbGeometryUsable()
{
    return g_dbGeometry.sectorsPerPage > 0 && g_dbGeometry.sectorsPerBlock > 0 && g_dbGeometry.pageSize > 0;
}
