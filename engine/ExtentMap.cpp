/*
 * Builds extent maps and gives access to their entries by index. AllocExtentMap stores the count
 * and kind in the header, and the accessors derive entry size and bounds from those two fields, so
 * a map from elsewhere must really hold as many entries as its header says. A null map reads as
 * count 0 and kind 0, which makes entry access fail without touching memory.
 */
#include "engine/ExtentMap.h"

#include "core/DiskVolumeFields.h"

#include <cstdlib>
#include <cstring>

size_t GetExtentEntrySize(BYTE kind)
{
    switch (kind) {
    case EXTENT_MAP_CLUSTERS:
    case EXTENT_MAP_SECTORS:
        return 16;
    case EXTENT_MAP_FLAGGED_CLUSTERS:
    case EXTENT_MAP_FLAGGED_SECTORS:
        return 24;
    default:
        return 0;
    }
}

size_t GetExtentMapBytes(DWORD count, BYTE kind)
{
    size_t entry = GetExtentEntrySize(kind);
    if (entry == 0 || count > EXTENT_MAP_MAX_ENTRIES)
        return 0;
    // Three entries of kind 4 take 8 + 3 * 24 = 80 bytes. At the entry limit the largest result is
    // 0x60000008, which fits even a 32-bit size_t. A count of 0 gives a valid map of just the
    // header.
    return EXTENT_MAP_HEADER_SIZE + (size_t)count * entry;
}

BYTE* AllocExtentMap(DWORD count, BYTE kind)
{
    size_t bytes = GetExtentMapBytes(count, kind);
    if (bytes == 0)
        return nullptr;
    BYTE* map = (BYTE*)calloc(1, bytes);
    if (!map)
        return nullptr;
    PutLe32(map, count);
    map[4] = kind;
    return map;
}

void FreeExtentMap(BYTE* map)
{
    free(map);
}

DWORD GetExtentMapCount(const BYTE* map)
{
    return map ? GetLe32(map) : 0;
}

BYTE GetExtentMapKind(const BYTE* map)
{
    return map ? map[4] : 0;
}

bool IsSectorExtentMap(const BYTE* map)
{
    BYTE kind = GetExtentMapKind(map);
    return kind == EXTENT_MAP_SECTORS || kind == EXTENT_MAP_FLAGGED_SECTORS;
}

bool GetExtentEntry(const BYTE* map, DWORD index, ExtentEntry& out)
{
    size_t size = GetExtentEntrySize(GetExtentMapKind(map));
    if (size == 0 || index >= GetExtentMapCount(map))
        return false;
    // Entry 2 of a 24-byte kind starts at 8 + 2 * 24 = 56, with its disk start at 64.
    const BYTE* p = map + EXTENT_MAP_HEADER_SIZE + (size_t)index * size;
    if (size == 24) {
        out.flag = GetLe32(p);
        out.word = GetLe32(p + 4);
        p += 8;
    } else {
        out.flag = 0;
        out.word = 0;
    }
    out.start = GetLe64(p);
    out.length = GetLe64(p + 8);
    return true;
}

bool SetExtentEntry(BYTE* map, DWORD index, const ExtentEntry& entry)
{
    size_t size = GetExtentEntrySize(GetExtentMapKind(map));
    if (size == 0 || index >= GetExtentMapCount(map))
        return false;
    BYTE* p = map + EXTENT_MAP_HEADER_SIZE + (size_t)index * size;
    // The 16-byte kinds have no room for flag and word, so those values are dropped and read back
    // as 0.
    if (size == 24) {
        PutLe32(p, entry.flag);
        PutLe32(p + 4, entry.word);
        p += 8;
    }
    PutLe64(p, entry.start);
    PutLe64(p + 8, entry.length);
    return true;
}

ULONGLONG GetExtentMapUnits(const BYTE* map)
{
    ULONGLONG total = 0;
    ExtentEntry e;
    // The failing read past the last entry ends the loop, so a null map or an unknown kind sums to
    // 0.
    for (DWORD i = 0; GetExtentEntry(map, i, e); ++i)
        total += e.length;
    return total;
}
