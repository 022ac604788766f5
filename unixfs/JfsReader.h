// AIX JFS (the first generation, big-endian, superblock at byte 4,096):
// mount, the probe that names a JFS logical volume, 128-byte inodes, block
// lookup, run lists and inode locations. No directory reader: a JFS folder
// lists nothing, and its files are reached by inode number. The volume's
// clusters are fragments, so that block and fragment addresses map alike.
#pragma once

#include "unixfs/UnixVolume.h"

#include <cstddef>
#include <string>

class CDiskVolume;
class CRunList;

// The magic and version rules of the mount over the 4,096 bytes after start.
bool IsJfsSuperblock(const BYTE* sb);
// TRUE with the file-system name (from byte 24) and, when asked, the size in
// sectors (byte 16).
BOOL ProbeJfsSuperblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);

bool MountJfsVolume(CDiskVolume& volume, CUnixVolumeInfo& info, std::string& reason);
BOOL ReadJfsInode(CUnixInode* inode, BYTE* raw);
BOOL GetJfsInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size);
// An address of the inode's form as a fragment (cluster) number.
ULONGLONG JfsAddressToFragment(const CUnixInode* inode, DWORD address);
// Logical block i as an address of the inode's form, 0 when unmapped.
DWORD JfsBlockAddress(CUnixInode* inode, LONGLONG block);
DWORD ReadJfsIndirectEntry(CUnixInode* inode, DWORD address, DWORD index);
BOOL BuildJfsRunList(CUnixInode* inode, DWORD count, CRunList* runs);
DWORD GetJfsLastInode(const CUnixVolumeInfo* info);
bool IsJfsBlockSize(DWORD value);
