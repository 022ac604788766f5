// VxFS in either byte order: the superblock search and the probe, the mount
// with the object location table and the structural and primary filesets,
// 256-byte inodes of the three organisation types (extents, immediate data,
// typed extents), block lookup, run lists and inode locations. Clusters are
// file-system blocks.
#pragma once

#include "unixfs/UnixVolume.h"

#include <cstddef>
#include <string>

class CDiskVolume;
class CRunList;

const DWORD VXFS_MAGIC = 0xA501FCF5;
const DWORD VXFS_OLT_MAGIC = 0xA504FCF5;
// The object location table read at most: its length is taken from the
// medium and 65,536 blocks would be half a gigabyte.
const ULONGLONG VXFS_MAX_OLT_BYTES = 4 * 1024 * 1024;
// Typed indirect extents nest at most this deep.
const int VXFS_MAX_TYPED_DEPTH = 8;

// The superblock at one of the sectors start + 2, 4, 8, 16, 32, 64: TRUE
// with "VXFS" in name and, when asked, the size in sectors.
BOOL ProbeVxfsSuperblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);

bool MountVxfsVolume(CDiskVolume& volume, CUnixVolumeInfo& info, std::string& reason);
// Fills inode from a raw 256-byte inode of the volume's version and order.
void ConvertVxfsInode(const CUnixVolumeInfo* info, const BYTE* raw, CUnixInode* inode);
// The inode of the primary fileset whose number is set.
BOOL ReadVxfsInode(CUnixInode* inode, BYTE* raw);
BOOL GetVxfsInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size);
// Logical block n as a disk block, 0 when unmapped.
ULONGLONG VxfsBlockAddress(CUnixInode* inode, ULONGLONG block);
BOOL BuildVxfsRunList(CUnixInode* inode, DWORD count, CRunList* runs);
DWORD GetVxfsLastInode(const CUnixVolumeInfo* info);
int VxfsDirectoryLayout(const CUnixVolumeInfo& info);
