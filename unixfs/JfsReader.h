// AIX JFS (big-endian, superblock at byte 4,096): the probe that names a
// JFS logical volume.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CDiskVolume;

// The magic and version rules of the mount over the 4,096 bytes after start.
bool IsJfsSuperblock(const BYTE* sb);
// TRUE with the file-system name (from byte 24) and, when asked, the size in
// sectors (byte 16).
BOOL ProbeJfsSuperblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);
