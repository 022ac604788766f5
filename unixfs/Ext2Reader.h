// ext2/ext3 (little-endian): mount with the group descriptors in memory,
// inodes and their locations, block lookup, run lists with the guessed runs
// of deleted ext3 files, and indirect-block collection. Clusters are blocks.
#pragma once

#include "unixfs/UnixVolume.h"

#include <string>

class CDiskVolume;
class CFileRecord;
class CRawArray;
class CRunList;

enum : DWORD {
    EXT2_COMPAT_HAS_JOURNAL = 0x4,
    EXT2_INCOMPAT_FILETYPE = 0x2,
    EXT2_INCOMPAT_RECOVER = 0x4,
    EXT2_INCOMPAT_FLEX_BG = 0x200,
    EXT2_INDEX_FL = 0x1000,
    EXT2_EXTENTS_FL = 0x80000,
    EXT2_INLINE_DATA_FL = 0x10000000,
};

// "ext2", "ext3" (a journal) or "ext4" (a feature ext2 and ext3 do not have:
// extents, 64-bit, flexible groups ...) by the superblock's feature words.
const char* Ext2FamilyName(DWORD compat, DWORD incompat);

// An ext2-family superblock 1,024 bytes after start (magic and a block size
// the mount takes): TRUE with the volume name (or "ext2") and, when asked,
// the size in sectors.
BOOL ProbeExt2Superblock(CDiskVolume& volume, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size);
bool MountExt2Volume(CDiskVolume& volume, CUnixVolumeInfo& info, std::string& reason);
void UnmountExt2Volume(CUnixVolumeInfo* info);
void FreeExt2GroupDescriptors(CUnixVolumeInfo* info);
BOOL ReadExt2Inode(CUnixInode* inode, BYTE* raw);
BOOL GetExt2InodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size);
DWORD Ext2BlockAddress(CUnixInode* inode, LONGLONG block);
DWORD ReadExt2IndirectEntry(CUnixInode* inode, DWORD block, DWORD index);
BOOL BuildExt2RunList(CUnixInode* inode, DWORD count, CRunList* runs);
BOOL AddExt2IndirectRuns(CUnixInode* inode, DWORD block, DWORD* remaining, CRunList* runs);
BOOL CollectExt2IndirectBlocks(CUnixInode* inode, DWORD count, CRawArray* list);
DWORD GetExt2LastInode(const CUnixVolumeInfo* info);

// Records found by a scan, whose location is their first block.
DWORD Ext3DataBlock(CDiskVolume* volume, const CFileRecord* record, DWORD block);
BOOL HasPlausibleIndirectBlock(CDiskVolume* volume, const CFileRecord* record);
DWORD GuessExt3Block(DWORD entriesPerBlock, DWORD firstBlock, DWORD block);

bool IsPlausibleBlockList(const DWORD* values, DWORD count, DWORD lastCluster);
bool IsPlausiblePointerBlock(const DWORD* values, DWORD count, DWORD lastCluster);
bool IsPowerOfTwo(DWORD value);
int CountTrailingOnes(DWORD value);

// Blocks the allocator places before logical block i of a file written in
// one piece (its indirect blocks): 0 for most blocks.
DWORD Ext2MetadataBlocksBefore(ULONGLONG i, ULONGLONG entriesPerBlock);
// The names of the incompatible features the mount refuses, "" for none.
std::string DescribeExt2IncompatFeatures(DWORD incompat);
