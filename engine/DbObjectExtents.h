// The extents of a found database object (records of status 4 and 5). The
// database recovery registers the provider at start-up; until then such
// records have no extents and read nothing.
#pragma once

#include "platform/win32/Win32Types.h"

class CFileRecord;

// A new extent map (ExtentMap.h, sectors) of the object behind the record,
// or null when there is none. The caller frees it with FreeExtentMap.
typedef BYTE* (*DbObjectExtentProvider)(const CFileRecord& record);

void RegisterDbObjectExtentProvider(DbObjectExtentProvider provider);
BYTE* BuildDbObjectExtentMap(const CFileRecord& record);
