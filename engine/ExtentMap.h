// Extent map: the file-order list of disk extents a record is read through
// when it has no usable file-system chain. A block on the plain heap, laid
// out as the backup file stores it (little-endian):
//   header: entry count (32-bit), kind (8-bit), three bytes;
//   kinds 1 (clusters) and 2 (sectors): 16-byte entries {disk start, length};
//   kinds 3 (clusters) and 4 (sectors): 24-byte entries {flag, word, disk start, length}.
// Entry i covers the file units from the sum of the lengths before it; a disk
// start of 0 is a hole, except on a flat-file source where unit 0 is real.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

enum : BYTE {
    EXTENT_MAP_CLUSTERS = 1,
    EXTENT_MAP_SECTORS = 2,
    EXTENT_MAP_FLAGGED_CLUSTERS = 3,
    EXTENT_MAP_FLAGGED_SECTORS = 4,
};

const size_t EXTENT_MAP_HEADER_SIZE = 8;
// Entries of one map at most (a map of 16-byte entries stays below 1 GiB).
const DWORD EXTENT_MAP_MAX_ENTRIES = 0x4000000;

struct ExtentEntry {
    DWORD flag = 0;
    DWORD word = 0;
    ULONGLONG start = 0;
    ULONGLONG length = 0;
};

// Bytes of one entry of a kind; 0 for an unknown kind.
size_t GetExtentEntrySize(BYTE kind);
// Bytes of a whole map; 0 for an unknown kind or too many entries.
size_t GetExtentMapBytes(DWORD count, BYTE kind);
// A zeroed map of count entries on the plain heap; null when the kind or
// count is refused or memory runs out. Free it with FreeExtentMap.
BYTE* AllocExtentMap(DWORD count, BYTE kind);
void FreeExtentMap(BYTE* map);

DWORD GetExtentMapCount(const BYTE* map);
BYTE GetExtentMapKind(const BYTE* map);
// Unit of the map's kind is the sector (kinds 2 and 4).
bool IsSectorExtentMap(const BYTE* map);
// Entry index of the map; false outside the map. Kinds 1 and 2 read flag 0.
bool GetExtentEntry(const BYTE* map, DWORD index, ExtentEntry& out);
bool SetExtentEntry(BYTE* map, DWORD index, const ExtentEntry& entry);
// Sum of the lengths (file units covered).
ULONGLONG GetExtentMapUnits(const BYTE* map);
