// The model shared by the UNIX-family readers: the volume information block
// a mount fills inside the volume, one inode in memory, the byte-order swaps,
// times, and the one table of file systems by file-system code.
#pragma once

#include "core/ByteSwap.h"
#include "platform/win32/Time.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

class CDiskVolume;
class CRawArray;
class CRunList;

enum : WORD {
    UNIX_FS_UFS = 7,
    UNIX_FS_JFS = 8,
    UNIX_FS_VXFS = 9,
    UNIX_FS_SYSV = 10,
    UNIX_FS_EXT2 = 15,
};

// Flags of the information block.
enum : DWORD {
    UNIX_FLAG_SWAPPED = 0x1,
    UFS_FLAG_44BSD = 0x130,
    UFS_FLAG_OLD_FIRST = 0x200,
    UFS_FLAG_OLD_OTHER = 0x400,
};

struct CUfsTail {
    DWORD groups = 0, inodesPerGroup = 0, fragsPerGroup = 0;
    DWORD fragSize = 0, fragShift = 0, fragMask = 0;
    DWORD blockSize = 0, blockMask = 0, blockShift = 0;
    DWORD sb = 0, cb = 0, ib = 0, db = 0, go = 0, gm = 0;
    DWORD inodesPerBlock = 0, fragShiftInBlock = 0, blockAlignMask = 0, fragsPerBlock = 0;
    DWORD sizeInFrags = 0;
    char mountPoint[64] = {};
};

struct CExt2Tail {
    DWORD fragSize = 0, fragsPerBlock = 0, inodesPerBlock = 0, fragsPerGroup = 0;
    DWORD blocksPerGroup = 0, inodesPerGroup = 0, inodeTableBlocks = 0;
    DWORD descriptorBlocks = 0, descriptorsPerBlock = 0, groups = 0;
    std::vector<BYTE> superblock;              // one block, from byte 1,024
    std::vector<std::vector<BYTE>> descriptors; // the descriptor blocks
    DWORD addressBits = 0, descriptorShift = 0;
    DWORD inodeSize = 0, firstInode = 0;
    DWORD compat = 0, incompat = 0, roCompat = 0;
    DWORD inodeCount = 0, blockCount = 0, firstDataBlock = 0;
    DWORD descriptorSize = 32;
};

struct CSysvTail {
    DWORD inodeCount = 0;
    DWORD state = 0, magic = 0, type = 0;
    DWORD kept[3] = {};
    DWORD blocks = 0;
    bool htfs = false;
};

struct CJfsTail {
    BYTE magic[8] = {};
    DWORD groupSize = 0;     // allocation group size in fragments
    DWORD sizeSectors = 0;
    WORD blockSize = 0;
    char name[7] = {}, pack[7] = {};
    DWORD version = 0, fragSize = 0, sectorsPerFrag = 0, inodesPerGroup = 0, word60 = 0;
    DWORD shift = 0, mask = 0, perIndirect = 0;
    DWORD fragsPerBlock = 1;
};

// The organisation of one VxFS inode: 1 extents, 2 immediate data, 3 typed extents.
struct CVxfsExtent {
    DWORD block = 0, length = 0;
};
struct CVxfsTyped {
    ULONGLONG header = 0; // descriptor type in the top 8 bits, logical offset in the low 56
    DWORD block = 0, length = 0;
};
struct CVxfsInodeTail {
    ULONGLONG inodeBlock = 0; // the disk block the inode was read from
    DWORD rawMode = 0;
    BYTE allocFlags = 0, orgType = 0;
    WORD eopFlags = 0;
    ULONGLONG eopData = 0;
    DWORD indirectSize = 0;
    DWORD indirect[3] = {};
    CVxfsExtent direct[10];
    BYTE immediate[96] = {};
    CVxfsTyped typed[6];
    ULONGLONG attributeInode = 0;
};

// What the volume keeps of a VxFS inode-list inode.
struct CVxfsListInode {
    ULONGLONG size = 0;
    DWORD blocks = 0;
    CVxfsInodeTail tail;
};

struct CVxfsTail {
    DWORD version = 0;
    ULONGLONG oltBlock = 0;
    DWORD oltLength = 0;
    ULONGLONG initialListBlock = 0;
    ULONGLONG filesetHeaderInode = 0;
    CVxfsListInode structuralList, primaryList;
    ULONGLONG sizeBlocks = 0;
};

struct CUnixVolumeInfo {
    CDiskVolume* volume = nullptr;
    DWORD baseSector = 0;
    DWORD superblockSector = 0;
    DWORD blockSize = 0;
    BYTE blockShift = 0;
    DWORD flags = 0;
    DWORD magic = 0;
    DWORD sectorsPerBlock = 0;
    WORD fsCode = 0;
    CUfsTail ufs;
    CExt2Tail ext2;
    CSysvTail sysv;
    CJfsTail jfs;
    CVxfsTail vxfs;
};

struct CUfsInodeTail {
    DWORD addresses[15] = {}; // 12 direct, single, double, triple indirect
    ULONGLONG size = 0;
    DWORD flags = 0, generation = 0;
    DWORD words[4] = {};      // the words at 112 to 124
    bool inlineLink = false;  // the 60 bytes at 40 hold a short link's text
};

struct CExt2InodeTail {
    WORD attributeWord = 0;
    BYTE attributeByte = 0;
    DWORD blocks[15] = {};
    DWORD flags = 0, fragmentAddress = 0;
    BYTE fragmentNumber = 0, fragmentSize = 0;
    DWORD fileAcl = 0, dirAcl = 0, deletionTime = 0, generation = 0, group = 0;
    DWORD sizeHigh = 0;
};

struct CSysvInodeTail {
    DWORD addresses[13] = {}; // 10 direct, single, double, triple indirect
    DWORD kept[2] = {};       // classic: the generation byte; HTFS: the words at 72 and 92
};

struct CJfsInodeTail {
    DWORD word0 = 0;
    DWORD direct[8] = {};
    DWORD word112 = 0;
    DWORD indirect = 0;
    bool fragments = false; // addresses are fragment numbers
};

struct CUnixInode {
    DWORD number = 0;
    DWORD count = 0;
    DWORD mode = 0;
    DWORD links = 0;
    DWORD uid = 0;
    DWORD gid = 0;
    ULONGLONG size = 0;
    DWORD atime = 0, mtime = 0, ctime = 0;
    DWORD unit = 0;
    DWORD blocks = 0;
    CUnixVolumeInfo* info = nullptr;
    CUfsInodeTail ufs;
    CExt2InodeTail ext2;
    CSysvInodeTail sysv;
    CJfsInodeTail jfs;
    CVxfsInodeTail vxfs;
};

enum : DWORD {
    UNIX_TYPE_MASK = 0xF000,
    UNIX_TYPE_FILE = 0x8000,
    UNIX_TYPE_DIR = 0x4000,
    UNIX_TYPE_LINK = 0xA000,
    UNIX_TYPE_CHAR = 0x2000,
    UNIX_TYPE_BLOCK = 0x6000,
};

inline bool IsSwapped(DWORD flags)
{
    return (flags & UNIX_FLAG_SWAPPED) != 0;
}

void SwapArray16(WORD* values, size_t count);
void SwapArray32(DWORD* values, size_t count);
void SwapArray64(ULONGLONG* values, size_t count);
void SwapArray32If(DWORD flags, DWORD* values, size_t count);
void SwapArray64If(DWORD flags, ULONGLONG* values, size_t count);

// Fields of a UNIX volume: little-endian, swapped when flags bit 0 is set.
WORD GetUnix16(DWORD flags, const BYTE* p);
DWORD GetUnix32(DWORD flags, const BYTE* p);
ULONGLONG GetUnix64(DWORD flags, const BYTE* p);

// UNIX seconds to a FILETIME in UTC; 0 gives 1980-01-01 00:00:00.
void UnixTimeToFileTime(DWORD time, FILETIME* out);
// The highest inode number the readers accept.
DWORD GetUnixLastInode(const CUnixVolumeInfo* info);

// The information block of a volume, null when no UNIX file system is mounted.
CUnixVolumeInfo* GetUnixInfo(const CDiskVolume& volume);
// Reads count sectors at a sector relative to the file system's base.
bool ReadUnixBaseSectors(CUnixVolumeInfo* info, BYTE* buffer, ULONGLONG sector, int count);

// One file system of the family: what the volume and the engine call by code.
struct UnixFileSystemRow {
    WORD code;
    const char* name;
    // Accepts the superblock at the volume's partition start: fills info and
    // the volume's geometry; a refusal of a recognised file system sets reason.
    bool (*mount)(CDiskVolume& volume, CUnixVolumeInfo& info, std::string& reason);
    BOOL (*readInode)(CUnixInode* inode, BYTE* raw);
    BOOL (*inodeLocation)(CUnixInode* inode, ULONGLONG* position, DWORD* size);
    BOOL (*buildRunList)(CUnixInode* inode, DWORD count, CRunList* runs);
    BOOL (*collectIndirect)(CUnixInode* inode, DWORD count, CRawArray* list);
    void (*markMetadata)(CDiskVolume* volume);
    // Directory entry layout of the ext2-style reader: 0 none (no reader),
    // 1 ext2 (name length byte at 6), 2 4.4BSD UFS (name length byte at 7),
    // 3 old UFS (16-bit name length at 6), 4 System V, 5 HTFS.
    int (*directoryLayout)(const CUnixVolumeInfo& info);
    DWORD (*lastInode)(const CUnixVolumeInfo* info);
    // Position in the mount order when no partition entry names a code.
    int mountOrder;
};

enum : int {
    UNIX_DIR_NONE = 0,
    UNIX_DIR_EXT2 = 1,
    UNIX_DIR_UFS44 = 2,
    UNIX_DIR_UFS_OLD = 3,
    UNIX_DIR_SYSV = 4, // 16-byte entries: u16 inode, 14 name bytes
    UNIX_DIR_HTFS = 5, // u32 inode at 0, record length at 6, name length at 8, name from 9
    UNIX_DIR_VXFS = 6, // blocks of hashed entries: u32 inode, record length at 4, name length at 6, name from 10
};

// The row of a code, null for a code without one.
const UnixFileSystemRow* FindUnixFileSystem(WORD code);
// The rows in mount order.
std::vector<const UnixFileSystemRow*> GetUnixMountOrder();

// Registers the readers with the volume and the engine (once; later calls
// do nothing).
void RegisterUnixVolumes();
