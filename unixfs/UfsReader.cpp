#include "unixfs/UfsReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/RawArray.h"
#include "unixfs/UnixMapping.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
const DWORD UFS_MAGICS[4] = {0x00011954, 0x00095014, 0x00195612, 0x05231994};
const DWORD UFS2_MAGIC = 0x19540119;
const ULONGLONG CANDIDATE_OFFSETS[4] = {0, 96, 160, 208};

bool IsUfsMagic(DWORD magic)
{
    for (DWORD m : UFS_MAGICS)
        if (m == magic)
            return true;
    return false;
}

int Log2Exact(DWORD v)
{
    if (v == 0 || (v & (v - 1)) != 0)
        return -1;
    int k = 0;
    while ((1u << k) != v)
        ++k;
    return k;
}

// Blocks of 4 to 64 KiB in one to eight fragments of at least 512 bytes.
bool IsUfsGeometry(DWORD bsize, DWORD fsize)
{
    return Log2Exact(bsize) >= 12 && Log2Exact(bsize) <= 16 && Log2Exact(fsize) >= 9 && fsize <= bsize &&
           bsize / fsize <= 8;
}

const CUfsTail& Ufs(const CUnixInode* inode)
{
    return inode->info->ufs;
}

ULONGLONG GroupStart(const CUfsTail& u, DWORD g)
{
    return (ULONGLONG)g * u.fragsPerGroup + (ULONGLONG)(g & ~u.gm) * u.go;
}

// Reads the indirect block at fragment whole; false when it lies past the
// volume or cannot be read.
bool ReadIndirectBlock(CUnixInode* inode, DWORD fragment, std::vector<BYTE>& block)
{
    const CUfsTail& u = Ufs(inode);
    CDiskVolume* v = inode->info->volume;
    if (fragment == 0 || !IsClusterInVolume(*v, fragment, u.fragsPerBlock) || !TakeIndirectRead())
        return false;
    block.resize(u.blockSize);
    int sectors = (int)(u.blockSize / v->m_sectorSize);
    return v->ReadClusterSectors(block.data(), fragment, sectors) == sectors;
}
}

void SwapUfsSuperblock(BYTE* sb)
{
    auto swap32 = [&](DWORD from, DWORD to) {
        for (DWORD o = from; o + 4 <= to; o += 4)
            PutLe32(sb + o, ByteSwap32(GetLe32(sb + o)));
    };
    bool oldFormat = (LONG)GetLe32(sb + 1320) < 0;
    swap32(0, 212);
    swap32(856, 860);
    for (DWORD o = 860; o + 2 <= 1116; o += 2)
        PutLe16(sb + o, ByteSwap16(GetLe16(sb + o)));
    if (oldFormat) {
        swap32(1116, 1344);
    } else {
        swap32(1116, 1332);
        swap32(1352, 1356);
    }
    swap32(1356, 1376);
}

bool MountUfsVolume(CDiskVolume& v, CUnixVolumeInfo& info, std::string& reason)
{
    if (v.m_sectorSize != 512)
        return false;
    std::vector<BYTE> sb(UFS_SUPERBLOCK_SIZE);
    ULONGLONG start = v.m_partition.m_startSector;
    DWORD flags = 0;
    int found = -1;
    ULONGLONG base = 0, sbSector = 0;
    for (int i = 0; i < 4 && found < 0; ++i) {
        base = start + CANDIDATE_OFFSETS[i];
        sbSector = base + (i == 3 ? 32 : 16);
        if (!v.ReadProbeSectors(sb.data(), sbSector, 16))
            return false;
        DWORD magic = GetLe32(sb.data() + 1372);
        if (IsUfsMagic(magic)) {
            found = i;
        } else if (IsUfsMagic(ByteSwap32(magic))) {
            flags |= UNIX_FLAG_SWAPPED;
            SwapUfsSuperblock(sb.data());
            found = i;
        }
    }
    if (found < 0) {
        // UFS2 keeps its superblock at 65,536 (or 8,192) bytes.
        for (ULONGLONG at : {start + 128, start + 16}) {
            if (!v.ReadProbeSectors(sb.data(), at, 16))
                continue;
            DWORD magic = GetLe32(sb.data() + 1372);
            if (magic == UFS2_MAGIC || ByteSwap32(magic) == UFS2_MAGIC) {
                reason = magic == UFS2_MAGIC ? "UFS2 (little-endian) is not supported: only UFS1 is read"
                                             : "UFS2 (big-endian) is not supported: only UFS1 is read";
                return false;
            }
        }
        return false;
    }
    const BYTE* s = sb.data();
    DWORD bsize = GetLe32(s + 48), fsize = GetLe32(s + 52), frag = GetLe32(s + 56);
    DWORD bshift = GetLe32(s + 80), fshift = GetLe32(s + 84), inopb = GetLe32(s + 120);
    DWORD size = GetLe32(s + 36), ng = GetLe32(s + 44), ipg = GetLe32(s + 184), fpg = GetLe32(s + 188);
    DWORD sbf = GetLe32(s + 8), cb = GetLe32(s + 12), ib = GetLe32(s + 16), db = GetLe32(s + 20);
    DWORD go = GetLe32(s + 24), gm = GetLe32(s + 28);
    auto refuse = [&](const char* why) {
        reason = std::string("UFS superblock refused: ") + why;
        return false;
    };
    if (!IsUfsGeometry(bsize, fsize))
        return refuse("block or fragment size");
    if (frag != bsize / fsize || (int)fshift != Log2Exact(fsize) || (int)bshift != Log2Exact(bsize) ||
        inopb != bsize / UFS_INODE_SIZE)
        return refuse("fragment shift or fragments per block");
    if (size == 0 || ng == 0 || ipg == 0 || fpg == 0 || fpg % frag != 0)
        return refuse("zero groups, inodes or fragments per group");
    if ((ULONGLONG)ng > ((ULONGLONG)size + fpg - 1) / fpg || (ULONGLONG)ng * ipg > 0xFFFFFFFFull)
        return refuse("more groups than fit");
    DWORD inodesPerFrag = fsize / UFS_INODE_SIZE;
    if (sbf >= db || ib >= fpg || db > fpg || ipg % inodesPerFrag != 0 ||
        (ULONGLONG)ib + ipg / inodesPerFrag > fpg)
        return refuse("group layout");

    if (GetLe32(s + 1324) >= 2)
        flags |= UFS_FLAG_44BSD;
    if ((LONG)GetLe32(s + 1320) < 0)
        flags |= found == 0 ? UFS_FLAG_OLD_FIRST : UFS_FLAG_OLD_OTHER;

    info.baseSector = (DWORD)base;
    info.superblockSector = (DWORD)sbSector;
    info.blockSize = fsize;
    info.blockShift = (BYTE)fshift;
    info.flags = flags;
    info.magic = GetLe32(s + 1372);
    info.sectorsPerBlock = fsize / v.m_sectorSize;
    CUfsTail& u = info.ufs;
    u.groups = ng;
    u.inodesPerGroup = ipg;
    u.fragsPerGroup = fpg;
    u.fragSize = fsize;
    u.fragShift = fshift;
    u.fragMask = ~(fsize - 1);
    u.blockSize = bsize;
    u.blockMask = ~(bsize - 1);
    u.blockShift = bshift;
    u.sb = sbf;
    u.cb = cb;
    u.ib = ib;
    u.db = db;
    u.go = go;
    u.gm = gm;
    u.inodesPerBlock = inopb;
    u.fragShiftInBlock = bshift - fshift;
    u.blockAlignMask = ~(frag - 1);
    u.fragsPerBlock = frag;
    u.sizeInFrags = size;
    size_t n = 0;
    while (n < sizeof u.mountPoint - 1 && n < 512 && s[212 + n])
        ++n;
    memcpy(u.mountPoint, s + 212, n);
    u.mountPoint[n] = 0;

    v.m_baseSector = base;
    v.m_sectorsPerCluster = (WORD)(fsize / 512);
    v.m_clusterSize = fsize;
    v.m_totalSectors = (ULONGLONG)size * (fsize / 512);
    v.m_clusterCount = size;
    v.m_rootLocation = 2;
    return true;
}

BOOL ProbeUfsSuperblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    if (v.m_sectorSize == 0 || UFS_SUPERBLOCK_SIZE % v.m_sectorSize != 0 || !name || nameSize == 0)
        return FALSE;
    int sectors = (int)(UFS_SUPERBLOCK_SIZE / v.m_sectorSize);
    std::vector<BYTE> sb(UFS_SUPERBLOCK_SIZE);
    if (v.ReadSectors(sb.data(), start + sectors, sectors) != sectors)
        return FALSE;
    DWORD magic = GetLe32(sb.data() + 1372);
    if (!IsUfsMagic(magic)) {
        if (!IsUfsMagic(ByteSwap32(magic)))
            return FALSE;
        SwapUfsSuperblock(sb.data());
    }
    DWORD bsize = GetLe32(sb.data() + 48), fsize = GetLe32(sb.data() + 52);
    if (!IsUfsGeometry(bsize, fsize) || fsize % v.m_sectorSize != 0)
        return FALSE;
    // A file system never mounted (makefs, a fresh newfs) has no mount point.
    const char* text = sb[212] ? (const char*)sb.data() + 212 : "UFS";
    size_t n = 0;
    while (n + 1 < nameSize && n < 512 && text[n])
        ++n;
    memcpy(name, text, n);
    name[n] = 0;
    if (size)
        *size = (ULONGLONG)GetLe32(sb.data() + 36) * (fsize / v.m_sectorSize);
    return TRUE;
}

DWORD GetUfsLastInode(const CUnixVolumeInfo* info)
{
    return info ? (DWORD)((ULONGLONG)info->ufs.groups * info->ufs.inodesPerGroup) : 0;
}

BOOL GetUfsInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size)
{
    if (!inode || !inode->info)
        return FALSE;
    const CUfsTail& u = Ufs(inode);
    DWORD n = inode->number;
    if (u.inodesPerGroup == 0 || n / u.inodesPerGroup >= u.groups)
        return FALSE;
    DWORD g = n / u.inodesPerGroup;
    DWORD perFrag = u.fragSize / UFS_INODE_SIZE;
    ULONGLONG fragment = GroupStart(u, g) + u.ib + (n % u.inodesPerGroup) / perFrag;
    ULONGLONG sector = fragment * (u.fragSize / 512) + inode->info->baseSector;
    if (position)
        *position = sector * 512 + (ULONGLONG)(n % perFrag) * UFS_INODE_SIZE;
    if (size)
        *size = UFS_INODE_SIZE;
    return TRUE;
}

DWORD GetUfsInodeUid(DWORD flags, const BYTE* raw)
{
    switch ((flags >> 5) & 3) {
    case 1:
        return GetUnix32(flags, raw + 112);
    case 2:
        return GetUnix32(flags, raw + 116);
    default:
        return GetUnix16(flags, raw + 4);
    }
}

DWORD GetUfsInodeGid(DWORD flags, const BYTE* raw)
{
    switch ((flags >> 5) & 3) {
    case 1:
        return GetUnix32(flags, raw + 116);
    case 2:
        return GetUnix32(flags, raw + 120);
    default:
        return GetUnix16(flags, raw + 6);
    }
}

BOOL ReadUfsInode(CUnixInode* inode, BYTE* raw)
{
    ULONGLONG position = 0;
    if (!GetUfsInodeLocation(inode, &position, nullptr))
        return FALSE;
    CUnixVolumeInfo* info = inode->info;
    const CUfsTail& u = info->ufs;
    std::vector<BYTE> frag;
    ULONGLONG sector = position / 512;
    ULONGLONG fragStart = sector - (sector - info->baseSector) % (u.fragSize / 512);
    int sectors = (int)(u.fragSize / 512);
    const BYTE* data = ReadInodeSectors(*info->volume, fragStart, sectors, frag);
    if (!data)
        return FALSE;
    const BYTE* d = data + (position - fragStart * 512);
    if (raw)
        memcpy(raw, d, UFS_INODE_SIZE);
    DWORD f = info->flags;
    inode->mode = GetUnix16(f, d);
    inode->links = GetUnix16(f, d + 2);
    DWORD uid = GetUfsInodeUid(f, d), gid = GetUfsInodeGid(f, d);
    inode->uid = uid >= 0xFFFF && ((f >> 5) & 3) == 0 ? 0 : uid;
    inode->gid = gid >= 0xFFFF && ((f >> 5) & 3) == 0 ? 0 : gid;
    inode->size = GetUnix64(f, d + 8);
    inode->ufs.size = inode->size;
    inode->atime = GetUnix32(f, d + 16);
    inode->mtime = GetUnix32(f, d + 24);
    inode->ctime = GetUnix32(f, d + 32);
    inode->unit = u.fragSize;
    inode->blocks = GetUnix32(f, d + 104);
    DWORD type = inode->mode & UNIX_TYPE_MASK;
    inode->ufs.inlineLink = false;
    if (type == UNIX_TYPE_FILE || type == UNIX_TYPE_DIR || type == UNIX_TYPE_LINK) {
        if (inode->blocks != 0) {
            for (int i = 0; i < 15; ++i)
                inode->ufs.addresses[i] = GetUnix32(f, d + 40 + 4 * i);
        } else {
            memcpy(inode->ufs.addresses, d + 40, 60);
            inode->ufs.inlineLink = type == UNIX_TYPE_LINK;
        }
    }
    inode->ufs.flags = GetUnix32(f, d + 100);
    inode->ufs.generation = GetUnix32(f, d + 108);
    for (int i = 0; i < 4; ++i)
        inode->ufs.words[i] = GetUnix32(f, d + 112 + 4 * i);
    return TRUE;
}

UfsIndirectPath GetUfsIndirectPath(ULONGLONG b, DWORD nindir)
{
    UfsIndirectPath p;
    ULONGLONG n = nindir, n2 = n * n, n3 = n2 * n;
    if (b < n) {
        p.level = 1;
        p.index[0] = (DWORD)b;
        return p;
    }
    b -= n;
    if (b < n2) {
        p.level = 2;
        p.index[0] = (DWORD)(b / n);
        p.index[1] = (DWORD)(b % n);
        return p;
    }
    b -= n2;
    if (b < n3) {
        p.level = 3;
        p.index[0] = (DWORD)(b / n2);
        p.index[1] = (DWORD)((b / n) % n);
        p.index[2] = (DWORD)(b % n);
    }
    return p;
}

DWORD ReadUfsIndirectEntry(CUnixInode* inode, DWORD fragment, DWORD index)
{
    const CUfsTail& u = Ufs(inode);
    DWORD perFrag = u.fragSize / 4;
    ULONGLONG at = (ULONGLONG)fragment + index / perFrag;
    CDiskVolume* v = inode->info->volume;
    if (fragment == 0 || at > 0xFFFFFFFFull || !IsClusterInVolume(*v, (DWORD)at, 1))
        return 0;
    std::vector<BYTE> frag(u.fragSize);
    int sectors = (int)(u.fragSize / v->m_sectorSize);
    if (v->ReadClusterSectors(frag.data(), (DWORD)at, sectors) != sectors)
        return 0;
    return GetUnix32(inode->info->flags, frag.data() + 4 * (index & (perFrag - 1)));
}

DWORD UfsBlockAddress(CUnixInode* inode, LONGLONG f)
{
    if (!inode || !inode->info || f < 0)
        return 0;
    const CUfsTail& u = Ufs(inode);
    DWORD nindir = u.blockSize / 4;
    ULONGLONG b = (ULONGLONG)f >> u.fragShiftInBlock;
    DWORD offset = (DWORD)(f & (u.fragsPerBlock - 1));
    DWORD address;
    if (b < 12) {
        address = inode->ufs.addresses[b];
    } else {
        UfsIndirectPath p = GetUfsIndirectPath(b - 12, nindir);
        if (p.level == 0)
            return 0;
        address = inode->ufs.addresses[11 + p.level];
        for (int i = 0; i < p.level && address; ++i)
            address = ReadUfsIndirectEntry(inode, address, p.index[i]);
    }
    return address ? address + offset : 0;
}

BOOL AddUfsIndirectRuns(CUnixInode* inode, DWORD fragment, DWORD* remaining, CRunList* runs)
{
    std::vector<BYTE> block;
    if (!ReadIndirectBlock(inode, fragment, block))
        return FALSE;
    const CUfsTail& u = Ufs(inode);
    DWORD nindir = u.blockSize / 4;
    for (DWORD i = 0; i < nindir && *remaining; ++i) {
        DWORD entry = GetUnix32(inode->info->flags, block.data() + 4 * i);
        DWORD take = u.fragsPerBlock >= *remaining ? *remaining : u.fragsPerBlock;
        AddCheckedRun(*inode->info->volume, *runs, entry, take);
        *remaining -= take;
    }
    return TRUE;
}

BOOL BuildUfsRunList(CUnixInode* inode, DWORD count, CRunList* runs)
{
    if (count == 0)
        return TRUE;
    if (!inode || !inode->info || !runs)
        return FALSE;
    IndirectReadBudget budget(*inode->info->volume);
    const CUfsTail& u = Ufs(inode);
    CDiskVolume& v = *inode->info->volume;
    const DWORD frags = u.fragsPerBlock;
    const ULONGLONG nindir = u.blockSize / 4;
    DWORD remaining = count;
    auto hole = [&](ULONGLONG span) {
        DWORD take = span >= remaining ? remaining : (DWORD)span;
        runs->AddRun(0, take);
        remaining -= take;
    };
    const DWORD* a = inode->ufs.addresses;
    for (int i = 0; i < 12 && remaining; ++i) {
        DWORD take = frags < remaining ? frags : remaining;
        AddCheckedRun(v, *runs, a[i], take);
        remaining -= take;
    }
    bool broken = false;
    // Single indirect.
    if (remaining) {
        if (a[12] == 0)
            hole(frags * nindir);
        else if (!AddUfsIndirectRuns(inode, a[12], &remaining, runs))
            broken = true;
    }
    std::vector<BYTE> dbl, tpl;
    // Entries of a double indirect block, each a single indirect block.
    auto walkDouble = [&](const std::vector<BYTE>& block) {
        for (ULONGLONG i = 0; i < nindir && remaining && !broken; ++i) {
            DWORD entry = GetUnix32(inode->info->flags, block.data() + 4 * i);
            if (entry == 0)
                hole(frags * nindir);
            else if (!AddUfsIndirectRuns(inode, entry, &remaining, runs))
                broken = true;
        }
    };
    if (remaining && !broken) {
        if (a[13] == 0)
            hole(frags * nindir * nindir);
        else if (!ReadIndirectBlock(inode, a[13], dbl))
            broken = true;
        else
            walkDouble(dbl);
    }
    if (remaining && !broken) {
        if (a[14] == 0) {
            hole(frags * nindir * nindir * nindir);
        } else if (!ReadIndirectBlock(inode, a[14], tpl)) {
            broken = true;
        } else {
            for (ULONGLONG i = 0; i < nindir && remaining && !broken; ++i) {
                DWORD entry = GetUnix32(inode->info->flags, tpl.data() + 4 * i);
                if (entry == 0)
                    hole(frags * nindir * nindir);
                else if (!ReadIndirectBlock(inode, entry, dbl))
                    broken = true;
                else
                    walkDouble(dbl);
            }
        }
    }
    if (remaining) {
        runs->AddRun(0, remaining);
        return FALSE;
    }
    return TRUE;
}

BOOL CollectUfsIndirectBlocks(CUnixInode* inode, DWORD count, CRawArray* list)
{
    if (!inode || !inode->info || !list || list->GetElementSize() != 4)
        return FALSE;
    const CUfsTail& u = Ufs(inode);
    IndirectReadBudget budget(*inode->info->volume);
    ULONGLONG nindir = u.blockSize / 4;
    // A tail of fragments past the last whole block needs its block too.
    LONGLONG blocks = (LONGLONG)(((ULONGLONG)count + u.fragsPerBlock - 1) >> u.fragShiftInBlock);
    if (blocks <= 0)
        return TRUE;
    if ((ULONGLONG)blocks > 12 + nindir + nindir * nindir + nindir * nindir * nindir)
        return FALSE;
    if (blocks <= 12)
        return TRUE;
    const DWORD* a = inode->ufs.addresses;
    auto add = [&](DWORD value) { return list->Add(&value) >= 0; };
    if (a[12] && !add(a[12]))
        return FALSE;
    blocks -= 12 + (LONGLONG)nindir;
    std::vector<BYTE> block, inner;
    DWORD f = inode->info->flags;
    if (blocks > 0) {
        if (!add(a[13]) || !ReadIndirectBlock(inode, a[13], block))
            return FALSE;
        for (ULONGLONG i = 0; i < nindir && blocks > 0; ++i, blocks -= (LONGLONG)nindir) {
            DWORD e = GetUnix32(f, block.data() + 4 * i);
            if (e && !add(e))
                return FALSE;
        }
    }
    if (blocks > 0) {
        if (!add(a[14]) || !ReadIndirectBlock(inode, a[14], block))
            return FALSE;
        for (ULONGLONG i = 0; i < nindir && blocks > 0; ++i) {
            DWORD e = GetUnix32(f, block.data() + 4 * i);
            if (!e) {
                blocks -= (LONGLONG)(nindir * nindir);
                continue;
            }
            if (!add(e) || !ReadIndirectBlock(inode, e, inner))
                return FALSE;
            for (ULONGLONG j = 0; j < nindir && blocks > 0; ++j, blocks -= (LONGLONG)nindir) {
                DWORD g = GetUnix32(f, inner.data() + 4 * j);
                if (g && !add(g))
                    return FALSE;
            }
        }
    }
    return TRUE;
}

void MarkUfsMetadataClusters(CDiskVolume* v)
{
    CUnixVolumeInfo* info = v ? GetUnixInfo(*v) : nullptr;
    if (!info || !v->HasAllocationTables())
        return;
    const CUfsTail& u = info->ufs;
    DWORD mark = v->GetEndOfChainMark();
    ULONGLONG last = v->m_clusterCount;
    for (DWORD k = 0; k < u.sb && k < last; ++k)
        v->SetFatEntryAllCopies(k, mark);
    for (DWORD g = 0; g < u.groups; ++g) {
        ULONGLONG start = GroupStart(u, g);
        for (ULONGLONG k = start + u.sb; k < start + u.db && k < last; ++k)
            v->SetFatEntryAllCopies((DWORD)k, mark);
    }
}

void PrintUfsInode(const CUnixInode* i)
{
    printf("ino %lu  mode 0%6.6o  lk %d  uid %d  gid %d  sz %lu  blks %lu  cnt %u\n", (unsigned long)i->number,
           (unsigned)i->mode, (int)i->links, (int)i->uid, (int)i->gid, (unsigned long)(DWORD)i->size,
           (unsigned long)i->blocks, (unsigned)i->count);
    const DWORD* a = i->ufs.addresses;
    printf("  db <0x%x 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x 0x%x>\n", a[0], a[1], a[2], a[3], a[4],
           a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    printf("  gen 0x%8.8x ib <0x%x 0x%x 0x%x>\n", i->ufs.generation, a[12], a[13], a[14]);
}
