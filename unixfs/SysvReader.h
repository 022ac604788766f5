// System V and HTFS (little-endian, superblock in the second sector): mount
// and probe, classic 64-byte inodes with 3-byte addresses and 128-byte HTFS
// inodes, block lookup over 10 direct and 3 indirect levels, run lists and
// inode locations. Clusters are file-system blocks.
#pragma once

#include "unixfs/UnixVolume.h"

#include <cstddef>
#include <string>

class CDiskVolume;
class CRunList;

const DWORD SYSV_MAGIC_1 = 0xFD187E20;
const DWORD SYSV_MAGIC_2 = 0xFD187E21;
const DWORD HTFS_MAGIC = 0xA060492A;

// The block size the superblock's type gives, 0 when the sector holds no
// System V or HTFS superblock (or an HTFS one whose state is not 1).
DWORD SysvSuperblockBlockSize(const BYTE* sb);
// TRUE with the 6-byte file-system name ("HTFS" when empty) and, when asked,
// the size in sectors.
BOOL ProbeSysvSuperblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);

bool MountSysvVolume(CDiskVolume& volume, CUnixVolumeInfo& info, std::string& reason);
BOOL ReadSysvInode(CUnixInode* inode, BYTE* raw);
BOOL GetSysvInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size);
// A classic 3-byte address: low 16 bits first, then the third byte.
DWORD SysvAddress3(const BYTE* p);
DWORD SysvBlockAddress(CUnixInode* inode, LONGLONG block);
DWORD ReadSysvIndirectEntry(CUnixInode* inode, DWORD block, DWORD index);
BOOL BuildSysvRunList(CUnixInode* inode, DWORD count, CRunList* runs);
BOOL AddSysvIndirectRuns(CUnixInode* inode, DWORD block, DWORD* remaining, CRunList* runs);
DWORD GetSysvLastInode(const CUnixVolumeInfo* info);
int SysvDirectoryLayout(const CUnixVolumeInfo& info);
