#include "unixfs/Ext2Reader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/RawArray.h"
#include "engine/FileRecord.h"
#include "unixfs/UnixMapping.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const WORD EXT2_MAGIC = 0xEF53;
const DWORD ACCEPTED_INCOMPAT = EXT2_INCOMPAT_FILETYPE | EXT2_INCOMPAT_RECOVER | EXT2_INCOMPAT_FLEX_BG;
// Descriptor blocks kept in memory at most.
const ULONGLONG MAX_DESCRIPTOR_BYTES = 64ull << 20;
// Inode table blocks read ahead in one transfer at most.
const ULONGLONG kInodePrefetchBlocks = 32;

const CExt2Tail& Ext2(const CUnixInode* inode)
{
    return inode->info->ext2;
}

DWORD LastCluster(const CDiskVolume& v)
{
    return v.m_clusterCount ? (DWORD)(v.m_clusterCount - 1) : 0;
}

bool ReadBlock(CUnixInode* inode, DWORD block, std::vector<BYTE>& out)
{
    CDiskVolume* v = inode->info->volume;
    if (block == 0 || !IsClusterInVolume(*v, block, 1))
        return false;
    out.resize(inode->info->blockSize);
    int sectors = (int)inode->info->sectorsPerBlock;
    return v->ReadClusterSectors(out.data(), block, sectors) == sectors;
}

bool ReadIndirect(CUnixInode* inode, DWORD block, std::vector<DWORD>& entries)
{
    std::vector<BYTE> raw;
    if (!TakeIndirectRead() || !ReadBlock(inode, block, raw))
        return false;
    entries.resize(raw.size() / 4);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = GetLe32(raw.data() + 4 * i);
    return true;
}

bool IsValidPointer(const CDiskVolume& v, DWORD value)
{
    return value != 0 && value <= LastCluster(v);
}

// The first logical block after i before which an indirect block lies.
ULONGLONG NextBoundary(ULONGLONG i, ULONGLONG n)
{
    if (i < 12)
        return 12;
    if (i < 12 + n)
        return 12 + n;
    ULONGLONG d = i - 12 - n;
    if (d < n * n)
        return 12 + n + (d / n + 1) * n;
    ULONGLONG t = d - n * n;
    return 12 + n + n * n + (t / n + 1) * n;
}

// Appends count blocks from logical block i on, block i at disk block p and
// the rest after it in allocation order (indirect blocks skipped).
void AppendGuessed(CUnixInode* inode, ULONGLONG i, ULONGLONG p, DWORD& remaining, CRunList& runs)
{
    CDiskVolume& v = *inode->info->volume;
    const ULONGLONG n = inode->info->blockSize / 4;
    if (p == 0 || p > 0xFFFFFFFFull) {
        runs.AddRun(0, remaining);
        remaining = 0;
        return;
    }
    while (remaining) {
        ULONGLONG next = NextBoundary(i, n);
        DWORD take = next - i < remaining ? (DWORD)(next - i) : remaining;
        AddCheckedRun(v, runs, p, take);
        remaining -= take;
        p += take + Ext2MetadataBlocksBefore(next, n);
        i = next;
        if (remaining && p > 0xFFFFFFFFull) {
            runs.AddRun(0, remaining);
            remaining = 0;
        }
    }
}
}

bool IsPowerOfTwo(DWORD v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

int CountTrailingOnes(DWORD v)
{
    int n = 0;
    while (n < 32 && (v & 1)) {
        v >>= 1;
        ++n;
    }
    return n;
}

bool IsPlausiblePointerBlock(const DWORD* values, DWORD count, DWORD last)
{
    bool zero = false;
    for (DWORD i = 0; i < count; ++i) {
        if (values[i] == 0)
            zero = true;
        else if (zero || values[i] > last)
            return false;
    }
    return true;
}

bool IsPlausibleBlockList(const DWORD* values, DWORD count, DWORD last)
{
    return count > 0 && values[0] != 0 && IsPlausiblePointerBlock(values, count, last);
}

DWORD Ext2MetadataBlocksBefore(ULONGLONG i, ULONGLONG n)
{
    if (i < 12 || n == 0)
        return 0;
    if (i == 12)
        return 1;
    ULONGLONG d = i - 12 - n;
    if (i < 12 + n)
        return 0;
    if (d == 0)
        return 2;
    if (d < n * n)
        return d % n == 0 ? 1 : 0;
    ULONGLONG t = d - n * n;
    if (t == 0)
        return 3;
    if (t % (n * n) == 0)
        return 2;
    return t % n == 0 ? 1 : 0;
}

std::string DescribeExt2IncompatFeatures(DWORD incompat)
{
    static const struct {
        DWORD bit;
        const char* name;
    } names[] = {{0x1, "compression"}, {0x8, "journal_dev"}, {0x10, "meta_bg"},   {0x40, "extent"},
                 {0x80, "64bit"},      {0x100, "mmp"},       {0x400, "ea_inode"}, {0x1000, "dirdata"},
                 {0x2000, "metadata_csum_seed"}, {0x4000, "large_dir"}, {0x8000, "inline_data"},
                 {0x10000, "encrypt"}, {0x20000, "casefold"}};
    std::string text;
    DWORD rest = incompat & ~ACCEPTED_INCOMPAT;
    for (const auto& n : names) {
        if (rest & n.bit) {
            text += text.empty() ? "" : " ";
            text += n.name;
            rest &= ~n.bit;
        }
    }
    if (rest) {
        char other[24];
        snprintf(other, sizeof other, "0x%x", rest);
        text += text.empty() ? "" : " ";
        text += other;
    }
    return text;
}

const char* Ext2FamilyName(DWORD compat, DWORD incompat)
{
    const DWORD ext3Incompat = EXT2_INCOMPAT_FILETYPE | EXT2_INCOMPAT_RECOVER | 0x8 | 0x10;
    if (incompat & ~ext3Incompat)
        return "ext4";
    return (compat & EXT2_COMPAT_HAS_JOURNAL) ? "ext3" : "ext2";
}

BOOL ProbeExt2Superblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    if (v.m_sectorSize == 0 || 1024 % v.m_sectorSize != 0)
        return FALSE;
    int sectors = (int)(1024 / v.m_sectorSize);
    std::vector<BYTE> sb(1024);
    if (v.ReadSectors(sb.data(), start + sectors, sectors) != sectors)
        return FALSE;
    const BYTE* s = sb.data();
    DWORD logBlock = GetLe32(s + 24);
    if (GetLe16(s + 56) != EXT2_MAGIC || logBlock > 6 || GetLe32(s + 4) == 0 || GetLe32(s + 0) == 0)
        return FALSE;
    // A backup copy names its group: it begins no volume.
    if (GetLe16(s + 90) != 0)
        return FALSE;
    if (name && nameSize) {
        const char* text = s[120] ? (const char*)s + 120 : "ext2";
        size_t limit = s[120] ? 16 : 4, n = 0;
        while (n + 1 < nameSize && n < limit && text[n])
            ++n;
        memcpy(name, text, n);
        name[n] = 0;
    }
    if (size)
        *size = (ULONGLONG)GetLe32(s + 4) * ((1024u << logBlock) / v.m_sectorSize);
    return TRUE;
}

bool MountExt2Volume(CDiskVolume& v, CUnixVolumeInfo& info, std::string& reason)
{
    if (v.m_sectorSize != 512)
        return false;
    ULONGLONG base = (DWORD)v.m_partition.m_startSector;
    std::vector<BYTE> sbBytes(8192);
    if (!v.ReadProbeSectors(sbBytes.data(), base + 2, 16))
        return false;
    const BYTE* s = sbBytes.data();
    if (GetLe16(s + 56) != EXT2_MAGIC)
        return false;
    auto refuse = [&](const std::string& why) {
        reason = "ext2 superblock refused: " + why;
        return false;
    };
    DWORD logBlock = GetLe32(s + 24), logFrag = GetLe32(s + 28);
    if (logBlock > 6)
        return refuse("block size");
    DWORD bs = 1024u << logBlock;
    if (logFrag != logBlock)
        return refuse("fragment size differs from the block size");
    DWORD inodes = GetLe32(s + 0), blocks = GetLe32(s + 4), firstData = GetLe32(s + 20);
    DWORD bpg = GetLe32(s + 32), fpg = GetLe32(s + 36), ipg = GetLe32(s + 40);
    DWORD revision = GetLe32(s + 76);
    DWORD isz = 128, firstInode = 11;
    if (revision != 0) {
        isz = GetLe16(s + 88);
        firstInode = GetLe32(s + 84);
        if (isz < 128 || !IsPowerOfTwo(isz) || isz > bs)
            return refuse("inode size");
    }
    if (bpg == 0 || ipg == 0 || fpg == 0 || bpg > bs * 8 || fpg > bs * 8 || ipg > bs * 8)
        return refuse("blocks, fragments or inodes per group");
    if (blocks == 0 || firstData >= blocks || inodes == 0 || firstInode < 2)
        return refuse("block or inode count");
    DWORD compat = GetLe32(s + 92), incompat = GetLe32(s + 96), roCompat = GetLe32(s + 100);
    if (incompat & ~ACCEPTED_INCOMPAT)
        return refuse("unsupported features: " + DescribeExt2IncompatFeatures(incompat));
    ULONGLONG groups = ((ULONGLONG)blocks - firstData + bpg - 1) / bpg;
    DWORD perBlock = bs / 32;
    ULONGLONG descBlocks = (groups + perBlock - 1) / perBlock;
    if ((ULONGLONG)inodes > groups * ipg)
        return refuse("more inodes than the groups hold");
    ULONGLONG firstDesc = bs == 1024 ? 2 : 1;
    ULONGLONG descEnd = (base + (firstDesc + descBlocks) * (bs / 512)) * 512;
    if (firstDesc + descBlocks > blocks || descBlocks * bs > MAX_DESCRIPTOR_BYTES ||
        (v.m_sourceBytes && descEnd > v.m_sourceBytes))
        return refuse("group descriptors past the volume");
    if (((ULONGLONG)blocks * (bs / 512)) > 0xFFFFFFFFull * 8)
        return refuse("block count");

    CExt2Tail& e = info.ext2;
    DWORD spb = bs / 512;
    ULONGLONG start = bs == 1024 ? base + 2 : base;
    e.descriptors.clear();
    try {
        e.descriptors.resize((size_t)descBlocks);
        for (ULONGLONG i = 0; i < descBlocks; ++i) {
            e.descriptors[(size_t)i].resize(bs);
            if (!v.ReadVolumeSectors(e.descriptors[(size_t)i].data(), start + (i + 1) * spb, (int)spb)) {
                FreeExt2GroupDescriptors(&info);
                return false;
            }
        }
        e.superblock.assign(s, s + (bs < 1024 ? bs : 1024));
    } catch (const std::bad_alloc&) {
        FreeExt2GroupDescriptors(&info);
        return false;
    }
    info.baseSector = (DWORD)base;
    info.superblockSector = (DWORD)(base + 2);
    info.blockSize = bs;
    info.blockShift = (BYTE)(10 + logBlock);
    info.flags = 0;
    info.magic = EXT2_MAGIC;
    info.sectorsPerBlock = spb;
    e.fragSize = bs;
    e.fragsPerBlock = 1;
    e.inodesPerBlock = bs / isz;
    e.fragsPerGroup = fpg;
    e.blocksPerGroup = bpg;
    e.inodesPerGroup = ipg;
    e.inodeTableBlocks = ipg / e.inodesPerBlock;
    e.descriptorBlocks = (DWORD)descBlocks;
    e.descriptorsPerBlock = perBlock;
    e.groups = (DWORD)groups;
    e.addressBits = logBlock + 8;
    e.descriptorShift = logBlock + 5;
    e.inodeSize = isz;
    e.firstInode = firstInode;
    e.compat = compat;
    e.incompat = incompat;
    e.roCompat = roCompat;
    e.inodeCount = inodes;
    e.blockCount = blocks;
    e.firstDataBlock = firstData;

    v.m_baseSector = base;
    v.m_sectorsPerCluster = (WORD)spb;
    v.m_clusterSize = bs;
    v.m_totalSectors = (ULONGLONG)blocks * spb;
    v.m_clusterCount = blocks;
    v.m_rootLocation = 2;
    return true;
}

void FreeExt2GroupDescriptors(CUnixVolumeInfo* info)
{
    if (!info)
        return;
    info->ext2.descriptors.clear();
    info->ext2.descriptors.shrink_to_fit();
    info->ext2.superblock.clear();
    info->ext2.superblock.shrink_to_fit();
}

void UnmountExt2Volume(CUnixVolumeInfo* info)
{
    FreeExt2GroupDescriptors(info);
}

namespace {
// The first block of the inode table of inode n's group (n inside the
// volume); 0 when the group or its descriptor is not there.
DWORD GroupInodeTable(const CExt2Tail& e, DWORD n)
{
    DWORD g = (n - 1) / e.inodesPerGroup;
    if (g >= e.groups)
        return 0;
    DWORD db = g >> (e.descriptorShift);
    DWORD entry = g & (e.descriptorsPerBlock - 1);
    if (db >= e.descriptors.size())
        return 0;
    return GetLe32(e.descriptors[db].data() + (size_t)entry * 32 + 8);
}
} // namespace

DWORD GetExt2LastInode(const CUnixVolumeInfo* info)
{
    return info ? info->ext2.inodeCount : 0;
}

BOOL GetExt2InodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size)
{
    if (!inode || !inode->info)
        return FALSE;
    const CExt2Tail& e = Ext2(inode);
    DWORD n = inode->number;
    if (n == 0 || n > e.inodeCount || e.inodesPerGroup == 0)
        return FALSE;
    DWORD table = GroupInodeTable(e, n);
    ULONGLONG o = (ULONGLONG)e.inodeSize * ((n - 1) % e.inodesPerGroup);
    ULONGLONG block = table + (o >> inode->info->blockShift);
    if (table == 0 || block >= e.blockCount)
        return FALSE;
    if (position)
        *position = (ULONGLONG)inode->info->baseSector * 512 + block * inode->info->blockSize +
                    (o & (inode->info->blockSize - 1));
    if (size)
        *size = 128;
    return TRUE;
}

BOOL ReadExt2Inode(CUnixInode* inode, BYTE* raw)
{
    if (!inode || !inode->info)
        return FALSE;
    const CExt2Tail& e = Ext2(inode);
    DWORD n = inode->number;
    bool reserved = n == 2 || n == 3 || n == 4 || n == 8;
    if (!reserved && n < e.firstInode)
        return FALSE;
    ULONGLONG position = 0;
    if (!GetExt2InodeLocation(inode, &position, nullptr))
        return FALSE;
    CUnixVolumeInfo* info = inode->info;
    ULONGLONG within = position - (ULONGLONG)info->baseSector * 512;
    DWORD block = (DWORD)(within / info->blockSize);
    std::vector<BYTE> data;
    if (!IsClusterInVolume(*info->volume, block, 1))
        return FALSE;
    // The group's table from this block on, a few blocks at a time, comes
    // through the cache in one transfer (and into the inode window, when one
    // is active): the next inodes mostly follow.
    const ULONGLONG sector = info->volume->ClusterToSector(block);
    const int blockSectors = (int)info->sectorsPerBlock;
    int span = 0;
    if (!IsInodeWindowHolding(*info->volume, sector, blockSectors)) {
        const ULONGLONG tableEnd = std::min<ULONGLONG>({(ULONGLONG)GroupInodeTable(e, n) + e.inodeTableBlocks,
                                                        (ULONGLONG)e.blockCount, info->volume->m_clusterCount});
        if (tableEnd > block) {
            const int ahead = (int)(std::min<ULONGLONG>(tableEnd - block, kInodePrefetchBlocks) * blockSectors);
            // Into the inode window straight when one is active.
            int read = FillInodeWindow(*info->volume, sector, ahead, blockSectors);
            if (read == kNoInodeWindow)
                read = info->volume->PrefetchSectors(sector, ahead) ? 0 : -1;
            if (read >= 0)
                span = ahead;
        }
    }
    const BYTE* blockData = ReadInodeSectors(*info->volume, sector, blockSectors, data, span);
    if (!blockData)
        return FALSE;
    const BYTE* d = blockData + within % info->blockSize;
    if (raw)
        memcpy(raw, d, 128);
    CExt2InodeTail& t = inode->ext2;
    inode->mode = GetLe16(d);
    inode->uid = GetLe16(d + 2);
    inode->size = GetLe32(d + 4);
    inode->atime = GetLe32(d + 8);
    inode->ctime = GetLe32(d + 12);
    inode->mtime = GetLe32(d + 16);
    t.deletionTime = GetLe32(d + 20);
    inode->gid = GetLe16(d + 24);
    inode->links = GetLe16(d + 26);
    inode->blocks = GetLe32(d + 28);
    inode->unit = 4096;
    t.flags = GetLe32(d + 32);
    DWORD type = inode->mode & UNIX_TYPE_MASK;
    memset(t.blocks, 0, sizeof t.blocks);
    if (type != UNIX_TYPE_CHAR && type != UNIX_TYPE_BLOCK)
        for (int i = 0; i < 15; ++i)
            t.blocks[i] = GetLe32(d + 40 + 4 * i);
    t.generation = GetLe32(d + 100);
    t.fileAcl = GetLe32(d + 104);
    t.fragmentAddress = GetLe32(d + 112);
    t.fragmentNumber = d[116];
    t.fragmentSize = d[117];
    t.group = (n - 1) / e.inodesPerGroup;
    t.dirAcl = 0;
    t.sizeHigh = 0;
    if (type == UNIX_TYPE_DIR) {
        t.dirAcl = GetLe32(d + 108);
        if (inode->size == 0 && t.blocks[0]) {
            for (int i = 1; i < 12; ++i) {
                if (t.blocks[i] == 0) {
                    inode->size = (ULONGLONG)i * info->blockSize;
                    break;
                }
            }
        }
    } else {
        t.sizeHigh = GetLe32(d + 108);
        inode->size |= (ULONGLONG)t.sizeHigh << 32;
    }
    t.attributeByte = 0;
    t.attributeWord = 0;
    if (t.flags & 0x08) {
        t.attributeByte = 1;
        t.attributeWord |= 0x10;
    }
    if (t.flags & 0x20) {
        t.attributeByte |= 0x10;
        t.attributeWord |= 0x200;
    }
    if (t.flags & 0x10) {
        t.attributeByte |= 0x08;
        t.attributeWord |= 0x400;
    }
    if (t.flags & 0x80) {
        t.attributeByte |= 0x04;
        t.attributeWord |= 0x10;
    }
    return TRUE;
}

DWORD ReadExt2IndirectEntry(CUnixInode* inode, DWORD block, DWORD index)
{
    std::vector<BYTE> data;
    if (!inode || !inode->info || index >= inode->info->blockSize / 4 || !ReadBlock(inode, block, data))
        return 0;
    return GetLe32(data.data() + 4 * index);
}

DWORD Ext2BlockAddress(CUnixInode* inode, LONGLONG i)
{
    if (!inode || !inode->info || i < 0)
        return 0;
    CDiskVolume& v = *inode->info->volume;
    const ULONGLONG n = inode->info->blockSize / 4;
    const DWORD k = Ext2(inode).addressBits;
    const DWORD* p = inode->ext2.blocks;
    ULONGLONG b = (ULONGLONG)i;
    if (b >= 12 + n + n * n + n * n * n)
        return 0;
    if (b < 12)
        return p[b];
    auto fit = [](ULONGLONG value) { return value > 0xFFFFFFFFull ? 0u : (DWORD)value; };
    if (b - 12 < n) {
        if (p[12] == 0)
            return fit(p[11] + (b - 10));
        DWORD e = ReadExt2IndirectEntry(inode, p[12], (DWORD)(b - 12));
        return IsValidPointer(v, e) ? e : fit(p[12] + (b - 11));
    }
    ULONGLONG d = b - 12 - n;
    if (d < n * n) {
        if (p[13] == 0)
            return fit(p[11] + (b - 8) + d / n);
        DWORD e = ReadExt2IndirectEntry(inode, p[13], (DWORD)(d >> k));
        if (IsValidPointer(v, e))
            return ReadExt2IndirectEntry(inode, e, (DWORD)(d & (n - 1)));
        return fit(p[13] + d + 2 + d / n);
    }
    ULONGLONG t = d - n * n;
    DWORD a = p[14];
    DWORD path[3] = {(DWORD)(t >> (2 * k)), (DWORD)((t >> k) & (n - 1)), (DWORD)(t & (n - 1))};
    for (int level = 0; level < 3 && a; ++level)
        a = ReadExt2IndirectEntry(inode, a, path[level]);
    return a;
}

BOOL AddExt2IndirectRuns(CUnixInode* inode, DWORD block, DWORD* remaining, CRunList* runs)
{
    std::vector<DWORD> entries;
    if (!ReadIndirect(inode, block, entries))
        return FALSE;
    CDiskVolume& v = *inode->info->volume;
    DWORD n = (DWORD)entries.size();
    DWORD scan = *remaining < n ? *remaining : n;
    for (DWORD i = 0; i < scan; ++i) {
        if (!IsValidPointer(v, entries[i])) {
            // Not a pointer block: the data is taken to follow it.
            AddCheckedRun(v, *runs, (ULONGLONG)block + 1, scan);
            *remaining -= scan;
            return TRUE;
        }
    }
    for (DWORD i = 0; i < scan; ++i)
        AddCheckedRun(v, *runs, entries[i], 1);
    *remaining -= scan;
    return TRUE;
}

BOOL BuildExt2RunList(CUnixInode* inode, DWORD count, CRunList* runs)
{
    if (count == 0)
        return TRUE;
    if (!inode || !inode->info || !runs)
        return FALSE;
    if (inode->ext2.flags & (EXT2_EXTENTS_FL | EXT2_INLINE_DATA_FL))
        return FALSE;
    CDiskVolume& v = *inode->info->volume;
    IndirectReadBudget budget(v);
    const ULONGLONG n = inode->info->blockSize / 4;
    const DWORD last = LastCluster(v);
    const DWORD* p = inode->ext2.blocks;
    DWORD remaining = count;
    ULONGLONG logical = 0;
    auto end = [&]() { return runs->m_nextStart; };
    auto guess = [&](ULONGLONG at) {
        AppendGuessed(inode, logical, at, remaining, *runs);
    };
    // The indirect runs, counting the logical blocks they cover.
    auto indirect = [&](DWORD block) {
        DWORD before = remaining;
        bool ok = AddExt2IndirectRuns(inode, block, &remaining, runs);
        logical += before - remaining;
        return ok;
    };
    for (int i = 0; i < 12 && remaining; ++i, ++logical, --remaining)
        AddCheckedRun(v, *runs, p[i], 1);
    if (!remaining)
        return TRUE;
    if (p[12] == 0) {
        guess(end() ? end() + 1 : 0);
        return TRUE;
    }
    if (!indirect(p[12]))
        return FALSE;
    if (!remaining)
        return TRUE;
    std::vector<DWORD> dbl, tpl, inner;
    if (p[13] == 0) {
        guess(end() ? end() + 2 : 0);
        return TRUE;
    }
    if (!ReadIndirect(inode, p[13], dbl))
        return FALSE;
    if (!IsPlausibleBlockList(dbl.data(), (DWORD)dbl.size(), last)) {
        guess((ULONGLONG)p[13] + 2);
        return TRUE;
    }
    for (ULONGLONG i = 0; i < n && remaining; ++i) {
        if (dbl[i] == 0) {
            guess(end() ? end() + 1 : 0);
            return TRUE;
        }
        if (!indirect(dbl[i]))
            return FALSE;
    }
    if (!remaining)
        return TRUE;
    if (p[14] == 0) {
        guess(end() ? end() + 3 : 0);
        return TRUE;
    }
    if (!ReadIndirect(inode, p[14], tpl))
        return FALSE;
    if (!IsPlausibleBlockList(tpl.data(), (DWORD)tpl.size(), last)) {
        guess((ULONGLONG)p[14] + 3);
        return TRUE;
    }
    for (ULONGLONG i = 0; i < n && remaining; ++i) {
        if (tpl[i] == 0) {
            guess(end() ? end() + 2 : 0);
            return TRUE;
        }
        if (!ReadIndirect(inode, tpl[i], inner))
            return FALSE;
        if (!IsPlausibleBlockList(inner.data(), (DWORD)inner.size(), last)) {
            guess((ULONGLONG)tpl[i] + 2);
            return TRUE;
        }
        for (ULONGLONG j = 0; j < n && remaining; ++j) {
            if (inner[j] == 0) {
                guess(end() ? end() + 1 : 0);
                return TRUE;
            }
            if (!indirect(inner[j]))
                return FALSE;
        }
    }
    return remaining == 0;
}

BOOL CollectExt2IndirectBlocks(CUnixInode* inode, DWORD count, CRawArray* list)
{
    if (!inode || !inode->info || !list || list->GetElementSize() != 4)
        return FALSE;
    IndirectReadBudget budget(*inode->info->volume);
    const ULONGLONG n = inode->info->blockSize / 4;
    LONGLONG b = count;
    if (b <= 0 || (ULONGLONG)b > 12 + n + n * n + n * n * n)
        return FALSE;
    if (b <= 12)
        return TRUE;
    const DWORD* p = inode->ext2.blocks;
    auto add = [&](DWORD value) { return list->Add(&value) >= 0; };
    if (p[12] && !add(p[12]))
        return FALSE;
    b -= 12 + (LONGLONG)n;
    std::vector<DWORD> block, inner;
    if (b > 0 && p[13]) {
        if (!ReadIndirect(inode, p[13], block) || !add(p[13]))
            return FALSE;
        for (ULONGLONG i = 0; i < n && b > 0; ++i, b -= (LONGLONG)n)
            if (block[i] && !add(block[i]))
                return FALSE;
    }
    if (b > 0 && p[14]) {
        if (!ReadIndirect(inode, p[14], block) || !add(p[14]))
            return FALSE;
        for (ULONGLONG i = 0; i < n && b > 0; ++i) {
            if (!block[i]) {
                b -= (LONGLONG)(n * n);
                continue;
            }
            if (!add(block[i]) || !ReadIndirect(inode, block[i], inner))
                return FALSE;
            for (ULONGLONG j = 0; j < n && b > 0; ++j, b -= (LONGLONG)n)
                if (inner[j] && !add(inner[j]))
                    return FALSE;
        }
    }
    return TRUE;
}

DWORD GuessExt3Block(DWORD n, DWORD f, DWORD i)
{
    if (i < 12)
        return f + i;
    if (i < 12 + n)
        return f + i + 1;
    return f + i + 3 + (n ? (i - 12 - n) / n : 0);
}

BOOL HasPlausibleIndirectBlock(CDiskVolume* v, const CFileRecord* record)
{
    CUnixVolumeInfo* info = v ? GetUnixInfo(*v) : nullptr;
    if (!info || !record || v->BytesToClusters(record->m_size) <= 12)
        return FALSE;
    CUnixInode inode;
    inode.info = info;
    std::vector<DWORD> entries;
    DWORD f = (DWORD)record->m_location;
    if (!ReadIndirect(&inode, f + 12, entries))
        return FALSE;
    return IsPlausiblePointerBlock(entries.data(), (DWORD)entries.size(), LastCluster(*v));
}

DWORD Ext3DataBlock(CDiskVolume* v, const CFileRecord* record, DWORD i)
{
    CUnixVolumeInfo* info = v ? GetUnixInfo(*v) : nullptr;
    if (!info || !record)
        return 0;
    DWORD n = info->blockSize / 4;
    DWORD f = (DWORD)record->m_location;
    if (i <= 11)
        return f + i;
    if (i < 12 + n) {
        CUnixInode inode;
        inode.info = info;
        std::vector<DWORD> entries;
        if (ReadIndirect(&inode, f + 12, entries) &&
            IsPlausibleBlockList(entries.data(), (DWORD)entries.size(), LastCluster(*v)) && entries[i - 12])
            return entries[i - 12];
    }
    return GuessExt3Block(n, f, i);
}
