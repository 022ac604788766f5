// VxFS in either byte order: the superblock search and the probe that names
// a VxFS partition found in a disk label.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CDiskVolume;

const DWORD VXFS_MAGIC = 0xA501FCF5;

// The superblock at one of the sectors start + 2, 4, 8, 16, 32, 64: TRUE
// with "VXFS" in name and, when asked, the size in sectors.
BOOL ProbeVxfsSuperblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);
