// UFS/FFS (UFS1 in either byte order): mount, probe, inodes, fragment maps,
// inode locations, indirect blocks and the metadata areas. Clusters are
// fragments; file-system code 7.
#pragma once

#include "unixfs/UnixVolume.h"

#include <string>

class CDiskVolume;
class CRawArray;
class CRunList;

const DWORD UFS_SUPERBLOCK_SIZE = 8192;
const DWORD UFS_INODE_SIZE = 128;

// Accepts a UFS1 superblock at one of the candidate places; reason says why a
// recognised file system (UFS2, bad sizes) was refused.
bool MountUfsVolume(CDiskVolume& volume, CUnixVolumeInfo& info, std::string& reason);
// 1 when a UFS superblock lies 8,192 bytes after start; name is its mount
// point, "UFS" when it has none.
BOOL ProbeUfsSuperblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);
BOOL ReadUfsInode(CUnixInode* inode, BYTE* raw);
BOOL BuildUfsRunList(CUnixInode* inode, DWORD count, CRunList* runs);
DWORD UfsBlockAddress(CUnixInode* inode, LONGLONG fragment);
DWORD ReadUfsIndirectEntry(CUnixInode* inode, DWORD fragment, DWORD index);
BOOL AddUfsIndirectRuns(CUnixInode* inode, DWORD fragment, DWORD* remaining, CRunList* runs);
BOOL CollectUfsIndirectBlocks(CUnixInode* inode, DWORD count, CRawArray* list);
BOOL GetUfsInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size);
void MarkUfsMetadataClusters(CDiskVolume* volume);
DWORD GetUfsInodeUid(DWORD flags, const BYTE* raw);
DWORD GetUfsInodeGid(DWORD flags, const BYTE* raw);
void SwapUfsSuperblock(BYTE* superblock);
void PrintUfsInode(const CUnixInode* inode);
DWORD GetUfsLastInode(const CUnixVolumeInfo* info);

// Where logical block b (already past the 12 direct blocks: b - 12) lies in
// the indirect tree: level 1, 2 or 3 and the index at each level; level 0
// beyond the triple range.
struct UfsIndirectPath {
    int level = 0;
    DWORD index[3] = {};
};
UfsIndirectPath GetUfsIndirectPath(ULONGLONG block, DWORD nindir);
