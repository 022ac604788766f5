// AIX logical volume records (big-endian, swapped in place when bit 0 of
// flags is set) and the map of one logical volume built from them.
#pragma once

#include "platform/win32/Win32Types.h"

class CDiskVolume;
struct CHpuxLvmMap;

const ULONGLONG AIX_LVM_RECORD_SECTOR = 7;
const ULONGLONG AIX_DATA_AREA_START = 4352;
const int AIX_PP_ENTRY_SIZE = 32;

void SwapAixLvmRecord(DWORD flags, BYTE* record);
// "_LVM", a descriptor area of 32 to 8,192 sectors, physical volume 1 to 32
// and a partition size of 2^20 to 2^30 bytes (the record swapped before).
bool IsAixLvmRecord(const BYTE* record);
void SwapAixVgdaHeader(DWORD flags, BYTE* sector);
void SwapAixLvEntry(DWORD flags, BYTE* entry);
void SwapAixPvHeader(DWORD flags, BYTE* sector);
void SwapAixPpEntry(DWORD flags, BYTE* entry);

// Physical partition entry j of the physical volume header at sector pv:
// the sector holding it and the byte offset inside (the header sector holds
// entries 0 to 14 from byte 32, each further sector 16 from byte 0).
void AixPpEntryPosition(ULONGLONG pv, ULONGLONG j, DWORD sectorSize, ULONGLONG& sector, DWORD& offset);

// Builds map for logical volume lv of the disk's volume group: 1 with the
// map complete, 0 (the map released) on a failed read or check. Physical
// partitions past the disk's end end the walk.
int ReadAixLvm(CDiskVolume& volume, WORD lv, CHpuxLvmMap& map);
