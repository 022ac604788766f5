/*
 * Finds and mounts VxFS volumes, reads their inodes and turns file blocks into disk blocks.
 * Mounting follows a chain: superblock, object location table, fileset header inode, structural
 * inode list, primary inode list. Both lists are kept in the volume information block, and later
 * inode reads map the primary list as if it were a file, so they depend on a completed mount.
 * VxfsBlockAddress maps a single block and BuildVxfsRunList a whole file; they decode the same
 * organisations separately, so a format change concerns both. Block address 0 means a hole or a
 * failure throughout.
 */
#include "unixfs/VxfsReader.h"

#include "core/ByteSwap.h"
#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/RawArray.h"
#include "unixfs/UnixMapping.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Sector offsets from the start of the volume, tried in this order.
const int kSuperblockPositions[] = {2, 4, 8, 16, 32, 64};
// Two inodes fill a 512-byte sector and four a 1,024-byte block; the position arithmetic below
// relies on a record never crossing a sector.
const DWORD kInodeSize = 256;
// Compared with the mode after its low 12 bits are masked off, so permission bits don't matter.
const DWORD kListMode = 0x20000000;
const ULONGLONG kOffsetMask = 0x00FFFFFFFFFFFFFFull;

// Values are already in host order. They are filled only when FindSuperblock returns true.
struct Superblock {
    DWORD flags = 0;
    DWORD version = 0;
    DWORD blockSize = 0;
    ULONGLONG blocks = 0;
    ULONGLONG oltBlock = 0;
    DWORD oltLength = 0;
    // The sector offset at which the magic was found; mounting adds it to the base to record the
    // superblock's sector.
    int k = 0;
};

// The first sector with the magic wins, in either byte order, and its other fields are not judged
// here. Callers have to check the block size and lengths before they use them.
bool FindSuperblock(CDiskVolume& v, ULONGLONG start, Superblock& sb, bool probe)
{
    std::vector<BYTE> sector(v.m_sectorSize);
    for (int k : kSuperblockPositions) {
        // The two calls report success differently, one by the number of sectors and the other by
        // a BOOL. With probe set, the plain ReadSectors is used; mounting goes through
        // ReadProbeSectors.
        bool read = probe ? v.ReadSectors(sector.data(), start + k, 1) == 1
                          : v.ReadProbeSectors(sector.data(), start + k, 1) != FALSE;
        // A failed read ends the search; the later positions are not tried.
        if (!read)
            return false;
        DWORD flags;
        // The magic also settles the byte order. If it matches only after a swap, each later field
        // of the volume must be read with the swapped flag.
        if (GetLe32(sector.data()) == VXFS_MAGIC)
            flags = 0;
        else if (ByteSwap32(GetLe32(sector.data())) == VXFS_MAGIC)
            flags = UNIX_FLAG_SWAPPED;
        else
            continue;
        const BYTE* s = sector.data();
        sb.flags = flags;
        sb.version = GetUnix32(flags, s + 4);
        sb.k = k;
        // Version 6 keeps the size and the table address as 64-bit fields at other offsets. Its
        // table length is not read but taken as one block.
        if (sb.version == 6) {
            sb.blockSize = GetUnix32(flags, s + 8);
            sb.oltBlock = GetUnix64(flags, s + 24);
            sb.oltLength = 1;
            sb.blocks = GetUnix64(flags, s + 48);
        } else {
            sb.blockSize = GetUnix32(flags, s + 32);
            sb.blocks = GetUnix32(flags, s + 36);
            sb.oltBlock = GetUnix32(flags, s + 368);
            sb.oltLength = GetUnix32(flags, s + 376);
        }
        return true;
    }
    return false;
}

bool IsBlockSize(DWORD value)
{
    // A power of two shares no bit with the number below it, while 1536 & 1535 leaves 1024. The
    // lower bound also keeps out 0, which would pass the bit test, and makes sure that at least
    // two inodes fit in a block.
    return value >= 512 && value <= 65536 && !(value & (value - 1));
}

// Reads whole blocks of the volume (relative to its base).
bool ReadBlocks(const CUnixVolumeInfo* info, ULONGLONG block, ULONGLONG count, std::vector<BYTE>& out)
{
    CDiskVolume& v = *info->volume;
    // Block 0 stands for a missing address, so it is never read. The byte limit keeps the sector
    // count within an int.
    if (block == 0 || count == 0 || !IsClusterInVolume(v, block, count) || count * info->blockSize > 0x7FFFFFFF)
        return false;
    out.resize((size_t)(count * info->blockSize));
    int sectors = (int)(count * info->sectorsPerBlock);
    // Block numbers count from the base of the file system: with 1,024-byte blocks and base 63,
    // block 10 starts at sector 63 + 20 = 83. A short read counts as a failure.
    return v.ReadSectors(out.data(), info->baseSector + block * info->sectorsPerBlock, sectors) == sectors;
}

// Builds just enough of an inode to map the list's blocks. Number, mode, owner and times stay 0,
// so the result is no use as a file.
CUnixInode FromList(CUnixVolumeInfo* info, const CVxfsListInode& list)
{
    CUnixInode inode;
    inode.info = info;
    inode.size = list.size;
    inode.blocks = list.blocks;
    inode.vxfs = list.tail;
    return inode;
}

// The reverse of FromList. The organisation is copied by value, so the kept list outlives the
// local inode it came from.
CVxfsListInode ToList(const CUnixInode& inode)
{
    CVxfsListInode list;
    list.size = inode.size;
    list.blocks = inode.blocks;
    list.tail = inode.vxfs;
    return list;
}

// Reads an inode by plain arithmetic, taking the initial list as one contiguous extent. Mounting
// needs this because no list inode is known yet through which blocks could be mapped.
bool ReadInodeFromExtent(CUnixVolumeInfo* info, ULONGLONG listBlock, ULONGLONG number, CUnixInode& out)
{
    CDiskVolume& v = *info->volume;
    // Inode 5 starts at byte 1,280, which is sector 2 of the list. As its number is odd, it is the
    // second record there, at byte 256.
    ULONGLONG sector = info->baseSector + listBlock * info->sectorsPerBlock + number * kInodeSize / 512;
    std::vector<BYTE> local;
    const BYTE* data = ReadInodeSectors(v, sector, 1, local);
    if (!data)
        return false;
    out.info = info;
    ConvertVxfsInode(info, data + (number & 1) * kInodeSize, &out);
    // Must follow the conversion, which clears the tail. The block is needed later because
    // immediate data lies inside the inode itself.
    out.vxfs.inodeBlock = listBlock + number * kInodeSize / info->blockSize;
    out.number = (DWORD)number;
    return true;
}

// Blocks first .. first + count - 1 of an inode's data.
bool ReadInodeBlocks(CUnixInode* inode, ULONGLONG first, ULONGLONG count, std::vector<BYTE>& out, ULONGLONG* diskBlock)
{
    const CUnixVolumeInfo* info = inode->info;
    // Immediate data sits in the inode, so there is just block 0. It is returned as a full block,
    // zeros after the 96 bytes, and the disk block reported is the inode's own.
    if (inode->vxfs.orgType == 2) {
        if (first != 0 || count != 1)
            return false;
        out.assign(info->blockSize, 0);
        memcpy(out.data(), inode->vxfs.immediate, std::min<size_t>(96, out.size()));
        if (diskBlock)
            *diskBlock = inode->vxfs.inodeBlock;
        return true;
    }
    out.clear();
    for (ULONGLONG i = 0; i < count; ++i) {
        // Blocks are mapped one at a time, since neighbours in the file may lie apart on disk. A
        // hole or a bad address fails the whole read, as the metadata read this way must be
        // complete.
        ULONGLONG block = VxfsBlockAddress(inode, first + i);
        std::vector<BYTE> one;
        if (block == 0 || !ReadBlocks(info, block, 1, one))
            return false;
        if (i == 0 && diskBlock)
            *diskBlock = block;
        out.insert(out.end(), one.begin(), one.end());
    }
    return true;
}

bool ReadInodeFromList(CUnixInode& out, ULONGLONG number, CUnixInode& list)
{
    CUnixVolumeInfo* info = list.info;
    const DWORD perBlock = info->blockSize / kInodeSize;
    // Only whole records within the list's size count. With 1,024-byte blocks, inode 9 is record 1
    // of list block 2.
    if (perBlock == 0 || number >= list.size / kInodeSize)
        return false;
    std::vector<BYTE> block;
    ULONGLONG disk = 0;
    if (!ReadInodeBlocks(&list, number / perBlock, 1, block, &disk))
        return false;
    out.info = info;
    ConvertVxfsInode(info, block.data() + (number % perBlock) * kInodeSize, &out);
    // The conversion leaves the inode's number unset, and so does this method; a caller that needs
    // it sets it.
    out.vxfs.inodeBlock = disk;
    return true;
}

// An indirect table may span several blocks. With 256 entries in a block, index 300 is entry 44 of
// the second one. A refused or failed read gives 0, which callers can't tell from an empty entry
// and treat as a hole.
ULONGLONG IndirectEntry(CUnixInode* inode, ULONGLONG block, ULONGLONG index)
{
    const CUnixVolumeInfo* info = inode->info;
    const ULONGLONG perBlock = info->blockSize / 4;
    std::vector<BYTE> data;
    if (!TakeIndirectRead() || !ReadBlocks(info, block + index / perBlock, 1, data))
        return 0;
    return GetUnix32(info->flags, data.data() + (index % perBlock) * 4);
}

// The length is in blocks, and each 16 bytes become one descriptor, unused ones of type 0
// included. The caller has to skip those.
bool ReadTyped(CUnixInode* inode, DWORD block, DWORD length, std::vector<CVxfsTyped>& out)
{
    const CUnixVolumeInfo* info = inode->info;
    std::vector<BYTE> data;
    if (!TakeIndirectRead() || !ReadBlocks(info, block, length, data))
        return false;
    out.resize(data.size() / 16);
    for (size_t i = 0; i < out.size(); ++i) {
        const BYTE* p = data.data() + 16 * i;
        out[i].header = GetUnix64(info->flags, p);
        out[i].block = GetUnix32(info->flags, p + 8);
        out[i].length = GetUnix32(info->flags, p + 12);
    }
    return true;
}

// Finds the disk block for n, which counts from the start of the enclosing descriptor and not of
// the file.
ULONGLONG TypedAddress(CUnixInode* inode, const CVxfsTyped* d, size_t count, ULONGLONG n, int depth)
{
    for (size_t i = 0; i < count; ++i) {
        ULONGLONG offset = d[i].header & kOffsetMask;
        int type = (int)(d[i].header >> 56);
        // The shift and mask pick the upper 24 bits of the 56-bit offset, so an offset of 2 to the
        // power 32 or more is skipped. Skipping n < offset also keeps the subtractions below from
        // wrapping.
        if ((d[i].header >> 32 & 0xFFFFFF) != 0 || n < offset || type == 0)
            continue;
        if (type == 1) {
            std::vector<CVxfsTyped> inner;
            // The depth limit ends the recursion when descriptors on a damaged volume point back
            // to themselves.
            if (depth >= VXFS_MAX_TYPED_DEPTH || !ReadTyped(inode, d[i].block, d[i].length, inner))
                return 0;
            return TypedAddress(inode, inner.data(), inner.size(), n - offset, depth + 1);
        }
        if (type == 2) {
            // An extent at offset 8 with block 500 and length 4 maps n = 10 to 502. For n = 12 the
            // difference equals the length, and the search goes on.
            if (n - offset < d[i].length)
                return d[i].block + (n - offset);
            continue;
        }
        return 0;
    }
    return 0;
}

// Appends runs in file order until the requested number of blocks is used up. Blocks added through
// Add and blocks remaining sum to the request, holes included.
struct RunBuilder {
    CUnixInode* inode;
    CRunList& runs;
    ULONGLONG remaining;
    void Add(ULONGLONG block, ULONGLONG length)
    {
        // Clipping keeps the unsigned remaining from wrapping below zero.
        ULONGLONG take = std::min(length, remaining);
        if (block == 0)
            runs.AddRun(0, take);
        else
            AddCheckedRun(*inode->info->volume, runs, block, take);
        remaining -= take;
    }
    // A typed data extent at its logical offset: a hole up to it first.
    void AddAt(ULONGLONG offset, ULONGLONG block, ULONGLONG length, ULONGLONG base)
    {
        ULONGLONG at = base + offset;
        // The list's total, holes included, serves as the current file position, so the list must
        // be empty at the start. With a total of 4 and an extent at 10, a hole of 6 blocks goes in
        // first.
        if (runs.GetTotal() < at)
            Add(0, at - runs.GetTotal());
        // The hole alone may have used up the request.
        if (remaining)
            Add(block, length);
    }
    // Walks the descriptors in stored order and enters nested tables. It returns false for an
    // unknown type, too much nesting or an unreadable table; the runs added before that stay in
    // the list.
    bool Typed(const CVxfsTyped* d, size_t count, ULONGLONG base, int depth)
    {
        for (size_t i = 0; i < count && remaining; ++i) {
            int type = (int)(d[i].header >> 56);
            ULONGLONG offset = d[i].header & kOffsetMask;
            if (type == 0)
                continue;
            if (type == 1) {
                std::vector<CVxfsTyped> inner;
                if (depth >= VXFS_MAX_TYPED_DEPTH || !ReadTyped(inode, d[i].block, d[i].length, inner))
                    return false;
                // Offsets in a nested table count from its parent, so the parent's offset is added
                // to the base at each level.
                if (!Typed(inner.data(), inner.size(), base + offset, depth + 1))
                    return false;
                continue;
            }
            if (type != 2)
                return false;
            AddAt(offset, d[i].block, d[i].length, base);
        }
        return true;
    }
};
} // namespace

BOOL ProbeVxfsSuperblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    // The superblock fields reach up to byte 380, so a smaller sector buffer would be read past
    // its end.
    if (v.m_sectorSize < 512)
        return FALSE;
    Superblock sb;
    // A block smaller than the device's sector would make the division for the size give 0.
    if (!FindSuperblock(v, start, sb, true) || !IsBlockSize(sb.blockSize) || sb.blockSize < v.m_sectorSize)
        return FALSE;
    if (name && nameSize) {
        strncpy(name, "VXFS", nameSize - 1);
        // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
        // hand.
        name[nameSize - 1] = 0;
    }
    // The size is given in device sectors: 1,000 blocks of 4,096 bytes on 512-byte sectors are
    // 8,000.
    if (size)
        *size = sb.blocks * (sb.blockSize / v.m_sectorSize);
    return TRUE;
}

// Decodes one 256-byte record. It sets neither info nor number nor inodeBlock; those are up to the
// caller.
void ConvertVxfsInode(const CUnixVolumeInfo* info, const BYTE* d, CUnixInode* inode)
{
    const DWORD f = info->flags;
    const bool v6 = info->vxfs.version == 6;
    CVxfsInodeTail& t = inode->vxfs;
    // Clears what a reused inode held, since only the fields of one organisation are filled below.
    // It also clears inodeBlock, so callers set that afterwards.
    t = CVxfsInodeTail();
    inode->mode = GetUnix32(f, d);
    t.rawMode = inode->mode;
    inode->links = GetUnix32(f, d + 4);
    inode->uid = GetUnix32(f, d + 8);
    inode->gid = GetUnix32(f, d + 12);
    inode->size = GetUnix64(f, d + 16);
    // The three times lie 8 bytes apart, and the first 4 bytes of each are used.
    inode->atime = GetUnix32(f, d + 24);
    inode->mtime = GetUnix32(f, d + 32);
    inode->ctime = GetUnix32(f, d + 40);
    inode->unit = info->blockSize;
    t.allocFlags = d[48];
    t.orgType = d[49];
    t.eopFlags = GetUnix16(f, d + 50);
    t.eopData = v6 ? GetUnix64(f, d + 64) : GetUnix32(f, d + 52);
    inode->blocks = GetUnix32(f, d + (v6 ? 88 : 64));
    // The organisation area is 96 bytes in each version and ends where the attribute inode begins:
    // 104 + 96 = 200 for version 6, 80 + 96 = 176 otherwise. All three forms fill it exactly: 16 +
    // 10 * 8, 96 data bytes, or 6 * 16.
    const BYTE* o = d + (v6 ? 104 : 80);
    switch (t.orgType) {
    case 1:
        t.indirectSize = GetUnix32(f, o + 4);
        t.indirect[0] = GetUnix32(f, o + 8);
        t.indirect[1] = GetUnix32(f, o + 12);
        for (int i = 0; i < 10; ++i) {
            t.direct[i].block = GetUnix32(f, o + 16 + 8 * i);
            t.direct[i].length = GetUnix32(f, o + 20 + 8 * i);
        }
        break;
    case 2:
        memcpy(t.immediate, o, 96);
        break;
    case 3:
        for (int i = 0; i < 6; ++i) {
            t.typed[i].header = GetUnix64(f, o + 16 * i);
            t.typed[i].block = GetUnix32(f, o + 16 * i + 8);
            t.typed[i].length = GetUnix32(f, o + 16 * i + 12);
        }
        break;
    // An unknown type leaves the tail empty, and the mapping methods then find no block for it.
    default:
        break;
    }
    t.attributeInode = v6 ? GetUnix64(f, d + 200) : GetUnix32(f, d + 176);
}

bool MountVxfsVolume(CDiskVolume& v, CUnixVolumeInfo& info, std::string& reason)
{
    // Sector arithmetic in this reader uses 512 throughout. A false without a reason means that
    // this is not a volume for this reader, while refuse marks a recognised one that can't be
    // used.
    if (v.m_sectorSize != 512)
        return false;
    ULONGLONG base = v.m_partition.m_startSector;
    Superblock sb;
    if (!FindSuperblock(v, base, sb, false))
        return false;
    auto refuse = [&](const char* why) {
        reason = std::string("VxFS superblock refused: ") + why;
        return false;
    };
    if (!IsBlockSize(sb.blockSize))
        return refuse("block size");
    // Checked before the table is loaded, because the length sizes a buffer. The cast makes the
    // product 64 bits wide, so it can't wrap past the limit.
    if (sb.oltLength == 0 || sb.oltLength > 65536 || (ULONGLONG)sb.oltLength * sb.blockSize > VXFS_MAX_OLT_BYTES)
        return refuse("object location table length");
    // The volume's cluster count is a DWORD, so a larger size would be cut off.
    if (sb.blocks == 0 || sb.blocks > 0xFFFFFFFFull)
        return refuse("size");
    info.baseSector = (DWORD)base;
    info.superblockSector = (DWORD)(base + sb.k);
    info.blockSize = sb.blockSize;
    info.blockShift = 0;
    // Finds the base-2 logarithm: 1,024 gives 10. The loop ends because the block size was checked
    // to be a power of two of at most 65,536.
    while ((1u << info.blockShift) < sb.blockSize)
        ++info.blockShift;
    info.flags = sb.flags;
    info.magic = VXFS_MAGIC;
    info.sectorsPerBlock = sb.blockSize / 512;
    CVxfsTail& t = info.vxfs;
    t.version = sb.version;
    t.oltBlock = sb.oltBlock;
    t.oltLength = sb.oltLength;
    t.sizeBlocks = sb.blocks;
    // ReadBlocks checks ranges against the volume and computes sectors from info, so both are
    // filled before the first table read. A refusal after this point leaves these fields changed.
    v.m_baseSector = base;
    v.m_sectorsPerCluster = (WORD)info.sectorsPerBlock;
    v.m_clusterSize = sb.blockSize;
    v.m_totalSectors = sb.blocks * info.sectorsPerBlock;
    v.m_clusterCount = (DWORD)sb.blocks;
    v.m_rootLocation = 2;
    // The object location table: the initial inode list and the fileset headers.
    std::vector<BYTE> olt;
    if (!ReadBlocks(&info, t.oltBlock, t.oltLength, olt) || GetUnix32(info.flags, olt.data()) != VXFS_OLT_MAGIC)
        return refuse("object location table");
    const bool v6 = t.version == 6;
    bool haveHeader = false, haveList = false;
    // The word at 4 gives the offset of the first entry, and each entry's size leads to the next.
    for (size_t at = GetUnix32(info.flags, olt.data() + 4); at + 8 <= olt.size();) {
        DWORD type = GetUnix32(info.flags, olt.data() + at), size = GetUnix32(info.flags, olt.data() + at + 4);
        // A size of 0 would keep the loop on the same entry forever. The second test makes room
        // for the 8-byte value that version 6 reads at offset 8.
        if (size == 0 || at + 16 > olt.size())
            break;
        ULONGLONG value = v6 ? GetUnix64(info.flags, olt.data() + at + 8) : GetUnix32(info.flags, olt.data() + at + 8);
        // Only types 2 and 4 are used and the others are stepped over. If a type occurs twice, the
        // later entry wins.
        if (type == 2) {
            t.filesetHeaderInode = value;
            haveHeader = true;
        } else if (type == 4) {
            t.initialListBlock = value;
            haveList = true;
        }
        at += size;
    }
    if (!haveHeader || !haveList)
        return refuse("object location table entries");
    CUnixInode header;
    if (!ReadInodeFromExtent(&info, t.initialListBlock, t.filesetHeaderInode, header))
        return refuse("fileset header inode");
    std::vector<BYTE> headers;
    // The first block holds the header that names the structural list, the second the one that
    // names the primary list.
    if (!ReadInodeBlocks(&header, 0, 2, headers, nullptr))
        return refuse("fileset headers");
    auto listNumber = [&](const BYTE* h) { return v6 ? GetUnix64(info.flags, h + 72) : GetUnix32(info.flags, h + 48); };
    CUnixInode structural;
    // The structural list's inode comes from the initial extent, like the header inode. The mode
    // check catches a wrong number before its blocks are followed.
    if (!ReadInodeFromExtent(&info, t.initialListBlock, listNumber(headers.data()), structural) ||
        (structural.mode & 0xFFFFF000) != kListMode)
        return refuse("structural inode list");
    t.structuralList = ToList(structural);
    CUnixInode primary;
    // The primary list's inode is found through the structural list and not in the initial extent,
    // so the structural list has to be read first.
    if (!ReadInodeFromList(primary, listNumber(headers.data() + info.blockSize), structural) ||
        (primary.mode & 0xFFFFF000) != kListMode)
        return refuse("primary inode list");
    t.primaryList = ToList(primary);
    return true;
}

BOOL ReadVxfsInode(CUnixInode* inode, BYTE* raw)
{
    if (!inode || !inode->info || !inode->info->volume)
        return FALSE;
    CUnixInode list = FromList(inode->info, inode->info->vxfs.primaryList);
    DWORD number = inode->number;
    // Decoding goes into a local inode, so the caller's stays unchanged when the read fails.
    CUnixInode out;
    if (!ReadInodeFromList(out, number, list))
        return FALSE;
    // The raw copy is the first 128 bytes of the 256-byte record, so the buffer must hold that
    // many. If its sector can't be found or read, the buffer is left as it was and the call still
    // succeeds.
    if (raw) {
        ULONGLONG position;
        DWORD size;
        CUnixInode place;
        place.info = inode->info;
        place.number = number;
        std::vector<BYTE> sector(512);
        if (GetVxfsInodeLocation(&place, &position, &size) &&
            inode->info->volume->ReadSectors(sector.data(), position / 512, 1) == 1)
            memcpy(raw, sector.data() + position % 512, 128);
    }
    *inode = out;
    // The assignment above overwrote the number with the local inode's 0, so it is put back.
    inode->number = number;
    return TRUE;
}

BOOL GetVxfsInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size)
{
    if (!inode || !inode->info)
        return FALSE;
    CUnixVolumeInfo* info = inode->info;
    CUnixInode list = FromList(info, info->vxfs.primaryList);
    const DWORD perBlock = info->blockSize / kInodeSize;
    // A list held as immediate data has no extent from which a position could be worked out.
    if (perBlock == 0 || list.vxfs.orgType == 2 || inode->number >= list.size / kInodeSize)
        return FALSE;
    ULONGLONG block = VxfsBlockAddress(&list, inode->number / perBlock);
    if (block == 0)
        return FALSE;
    // A byte position on the disk. With base 63, 1,024-byte blocks, mapped block 100 and inode 9,
    // it is 63 * 512 + 100 * 1,024 + 256 = 134,912.
    if (position)
        *position = (ULONGLONG)info->baseSector * 512 + block * info->blockSize + (inode->number % perBlock) * kInodeSize;
    if (size)
        *size = kInodeSize;
    return TRUE;
}

// Maps file block n to a disk block. The result is 0 for a hole, a block past the mapped range, an
// unknown organisation or a table that can't be read.
ULONGLONG VxfsBlockAddress(CUnixInode* inode, ULONGLONG n)
{
    if (!inode || !inode->info)
        return 0;
    const CVxfsInodeTail& t = inode->vxfs;
    // The inode's own block is returned for each n; ReadInodeBlocks limits immediate data to block
    // 0 itself.
    if (t.orgType == 2)
        return t.inodeBlock;
    if (t.orgType == 3)
        return TypedAddress(inode, t.typed, 6, n, 0);
    if (t.orgType != 1 || inode->blocks == 0)
        return 0;
    ULONGLONG sum = 0;
    for (const CVxfsExtent& e : t.direct) {
        // The sum is the file block at which the current extent starts. With extents of 4 and 6
        // blocks, n = 5 is the second block of the second extent. An extent of length 0 can't
        // match.
        if (n < sum + e.length)
            return e.block ? e.block + (n - sum) : 0;
        sum += e.length;
    }
    ULONGLONG a = n - sum, s = t.indirectSize;
    // Each indirect entry stands for this many blocks, so 0 would mean a division by zero below.
    if (s == 0)
        return 0;
    // A table is itself an extent of s blocks with 4-byte entries: s = 8 and 1,024-byte blocks
    // give d = 2,048. For a = 20, c is entry 2, and the remainder 4 is added to that entry's
    // address.
    const ULONGLONG d = s * inode->info->blockSize / 4, c = a / s;
    ULONGLONG entry;
    if (c < d) {
        entry = t.indirect[0] ? IndirectEntry(inode, t.indirect[0], c) : 0;
    } else if (c < d + d * d) {
        // Past the single range, c - d counts the entries of the double range. Its quotient by d
        // picks the single table and its remainder the entry in it.
        ULONGLONG single = t.indirect[1] ? IndirectEntry(inode, t.indirect[1], (c - d) / d) : 0;
        entry = single ? IndirectEntry(inode, single, (c - d) % d) : 0;
    } else {
        return 0;
    }
    return entry ? entry + a % s : 0;
}

// Appends the runs of the file's first count blocks to an empty list. Where the mapping breaks
// off, finish adds the rest as one hole, so that the list still reaches the requested length.
BOOL BuildVxfsRunList(CUnixInode* inode, DWORD count, CRunList* runs)
{
    if (count == 0)
        return TRUE;
    if (!inode || !inode->info || !runs)
        return FALSE;
    // Set up before the first indirect read, since ReadTyped and the table reads below ask
    // TakeIndirectRead before they load anything.
    IndirectReadBudget budget(*inode->info->volume);
    const CVxfsInodeTail& t = inode->vxfs;
    RunBuilder b{inode, *runs, count};
    auto finish = [&](BOOL result) {
        // Padding does not reduce remaining, so a padded list gives FALSE, whatever result was
        // passed in.
        if (b.remaining)
            runs->AddRun(0, b.remaining);
        return b.remaining ? FALSE : result;
    };
    if (t.orgType == 2) {
        runs->AddRun(t.inodeBlock, 1);
        return TRUE;
    }
    if (t.orgType == 3) {
        if (inode->blocks == 0)
            return finish(FALSE);
        return finish(b.Typed(t.typed, 6, 0, 0) ? TRUE : FALSE);
    }
    if (t.orgType != 1)
        return finish(FALSE);
    for (const CVxfsExtent& e : t.direct) {
        if (!b.remaining)
            return TRUE;
        // The list may thus be longer than asked: for 10 blocks and two extents of 8, the second
        // is added whole and the total is 16.
        if (e.length >= b.remaining) {
            // The last extent is appended whole.
            AddCheckedRun(*inode->info->volume, *runs, e.block, e.length);
            b.remaining = 0;
            return TRUE;
        }
        if (e.length)
            b.Add(e.block, e.length);
    }
    const ULONGLONG s = t.indirectSize;
    // Reads one table of s blocks and adds s file blocks for each entry. An entry of 0 becomes a
    // hole of that length, which keeps later entries at their file offsets.
    auto indirectRuns = [&](ULONGLONG block) {
        const ULONGLONG entries = s * inode->info->blockSize / 4;
        std::vector<BYTE> data;
        if (!TakeIndirectRead() || !ReadBlocks(inode->info, block, s, data))
            return false;
        for (ULONGLONG i = 0; i < entries && b.remaining; ++i)
            b.Add(GetUnix32(inode->info->flags, data.data() + 4 * i), s);
        return true;
    };
    if (s && t.indirect[0] && b.remaining && !indirectRuns(t.indirect[0]))
        return finish(FALSE);
    if (s && t.indirect[1] && b.remaining) {
        std::vector<BYTE> dbl;
        if (!TakeIndirectRead() || !ReadBlocks(inode->info, t.indirect[1], s, dbl))
            return finish(FALSE);
        for (size_t i = 0; i + 4 <= dbl.size() && b.remaining; i += 4) {
            DWORD entry = GetUnix32(inode->info->flags, dbl.data() + i);
            // A zero or unreadable entry ends the walk, and finish turns the remaining blocks into
            // a hole.
            if (entry == 0 || !indirectRuns(entry))
                break;
        }
    }
    return finish(FALSE);
}

DWORD GetVxfsLastInode(const CUnixVolumeInfo* info)
{
    // The division is done in 64 bits and held at the largest DWORD, so the cast can't wrap to a
    // small number. A null info gives 0.
    return info ? (DWORD)std::min<ULONGLONG>(info->vxfs.primaryList.size / kInodeSize, 0xFFFFFFFFull) : 0;
}

// The layout is the same for each VxFS version, so the volume information is not consulted.
int VxfsDirectoryLayout(const CUnixVolumeInfo&)
{
    return UNIX_DIR_VXFS;
}
