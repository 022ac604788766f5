// System V and HTFS (little-endian, superblock in the second sector): the
// probe that names a UnixWare or SCO division.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CDiskVolume;

const DWORD SYSV_MAGIC_1 = 0xFD187E20;
const DWORD SYSV_MAGIC_2 = 0xFD187E21;
const DWORD HTFS_MAGIC = 0xA060492A;

// The block size the superblock's type gives, 0 when the sector holds no
// System V or HTFS superblock (or an HTFS one whose state is not 1).
DWORD SysvSuperblockBlockSize(const BYTE* sb);
// TRUE with the 6-byte file-system name ("HTFS" when empty) and, when asked,
// the size in sectors.
BOOL ProbeSysvSuperblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);
