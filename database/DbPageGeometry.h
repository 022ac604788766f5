// The process-wide database page geometry: the page size of the engine being
// handled, the sector size of the opened source and the counts derived from
// them, with the 128 KB row-count block.
#pragma once

#include "platform/win32/Win32Types.h"

// Engine types of the database recovery.
enum DbEngineType : int {
    DB_ENGINE_ORACLE = 1,
    DB_ENGINE_DB2 = 2,
    DB_ENGINE_SYBASE = 3,
    DB_ENGINE_SQLSERVER = 4,
    DB_ENGINE_INFORMIX = 5,
    DB_ENGINE_ACCESS = 6,
};

const ULONGLONG DB_BLOCK_SIZE = 131072;

struct DbPageGeometry {
    ULONGLONG pageSize = 8192;
    ULONGLONG sectorsPerPage = 16;
    ULONGLONG blockSize = DB_BLOCK_SIZE;
    ULONGLONG sectorsPerBlock = 256;
};

extern DbPageGeometry g_dbGeometry;

// The receiver of core/DbSectorSize.h (registered by RegisterDatabaseCore):
// nothing for 0, else the two sector counts follow the size.
void ApplyDbSectorSize(WORD sectorSize);
void SetDbPageSize(ULONGLONG pageSize, WORD sectorSize);
// Types 1 to 6 take their default page size; other types change nothing.
void SetDbEnginePageSize(int engineType, WORD sectorSize);
// Default page size of an engine type; 0 for other types.
ULONGLONG GetDbEngineDefaultPageSize(int engineType);
// A page holds at least one sector: everything that steps by pages refuses
// a geometry where it does not.
bool IsDbGeometryUsable();
