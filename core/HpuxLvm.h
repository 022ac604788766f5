// The map of one logical volume of an HP-UX volume group: for each logical
// partition, the physical partition of the disk that holds it.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

class CDiskVolume;

// One logical partition: up to three copies, each {member (0: no copy),
// logical partition number, physical partition number}.
struct LpMapCopy {
    WORD member = 0;
    DWORD logicalPartition = 0;
    DWORD physicalPartition = 0;
};

struct LpMapEntry {
    LpMapCopy copies[3];
};

struct CHpuxLvmMap {
    ULONGLONG m_lvDataStart = 0; // first sector of physical partition 0
    ULONGLONG m_lpSectors = 0;   // sectors of one partition
    DWORD m_lpCount = 0;
    std::vector<LpMapEntry> m_lpMap;
    LONG m_logicalVolume = 0;    // 1 once the map is complete

    void Release();
    // The disk sector of a sector of the logical volume; false when its
    // logical partition has no copy or the map is incomplete.
    bool MapSector(ULONGLONG sector, ULONGLONG& diskSector) const;
};

// Logical volume numbers count from 1; the volume list holds 32 entries.
const WORD HPUX_MAX_LOGICAL_VOLUMES = 32;

// The record's swaps (in place, when bit 0 of flags is set): the five
// 32-bit fields of the LVM record at 24, 36, 48, 72 and 80, the extent count
// at 8 of the extent map's first sector, and both halves of one 4-byte
// extent entry.
void SwapLvmRecord(DWORD flags, BYTE* record);
void SwapLvmMapHeader(DWORD flags, BYTE* sector);
void SwapLvmMapEntry(DWORD flags, BYTE* entry);
WORD SwapU16If(DWORD flags, WORD value);

// Builds the map of logical volume lvNumber from the LVM record at sector 16
// of the volume's disk (512-byte sectors). Values are read little-endian and
// byte-swapped when bit 0 of byteOrderFlags is set. 1 on success; 0 leaves
// the map released.
int ReadHpuxLvmRecord(CDiskVolume& volume, WORD lvNumber, DWORD byteOrderFlags, CHpuxLvmMap& map);
