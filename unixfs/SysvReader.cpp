#include "unixfs/SysvReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/RawArray.h"
#include "unixfs/UnixMapping.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <vector>

namespace {
const ULONGLONG kInodeListByte = 2048;
const int kDirect = 10;

DWORD BlockShift(DWORD blockSize)
{
    return blockSize == 512 ? 9 : blockSize == 1024 ? 10 : 11;
}

bool ReadBlock(CUnixInode* inode, DWORD block, std::vector<BYTE>& out)
{
    CDiskVolume* v = inode->info->volume;
    if (block == 0 || !IsClusterInVolume(*v, block, 1) || !TakeIndirectRead())
        return false;
    out.resize(inode->info->blockSize);
    int sectors = (int)inode->info->sectorsPerBlock;
    return v->ReadClusterSectors(out.data(), block, sectors) == sectors;
}

DWORD EntryOf(const std::vector<BYTE>& block, ULONGLONG index)
{
    return index * 4 + 4 <= block.size() ? GetLe32(block.data() + index * 4) : 0;
}

// The sector and byte offset of inode n (from 1) relative to the base.
bool InodePlace(const CUnixInode* inode, ULONGLONG& sector, DWORD& offset, DWORD& size)
{
    const CUnixVolumeInfo* info = inode->info;
    DWORD n = inode->number;
    if (n == 0 || n > info->sysv.inodeCount)
        return false;
    size = info->sysv.htfs ? 128 : 64;
    const DWORD perSector = 512 / size;
    sector = (ULONGLONG)(n - 1) / perSector + kInodeListByte / 512;
    offset = (n - 1) % perSector * size;
    return true;
}
} // namespace

DWORD SysvSuperblockBlockSize(const BYTE* sb)
{
    DWORD magic = GetLe32(sb + 504);
    if (magic != SYSV_MAGIC_1 && magic != SYSV_MAGIC_2 && magic != HTFS_MAGIC)
        return 0;
    if (magic == HTFS_MAGIC && GetLe32(sb + 496) != 1)
        return 0;
    switch (GetLe32(sb + 508)) {
    case 1:
    case 3: return 512;
    case 2: return 1024;
    case 4: return 2048;
    default: return 0;
    }
}

BOOL ProbeSysvSuperblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    if (v.m_sectorSize != 512)
        return FALSE;
    std::vector<BYTE> sb(512);
    if (v.ReadSectors(sb.data(), start + 1, 1) != 1)
        return FALSE;
    DWORD blockSize = SysvSuperblockBlockSize(sb.data());
    if (blockSize == 0)
        return FALSE;
    if (name && nameSize) {
        const char* text = sb[438] ? (const char*)sb.data() + 438 : "HTFS";
        size_t n = 0;
        while (n + 1 < nameSize && n < 6 && text[n])
            ++n;
        memcpy(name, text, n);
        name[n] = 0;
    }
    if (size)
        *size = (ULONGLONG)GetLe32(sb.data() + 4) * (blockSize / 512);
    return TRUE;
}

bool MountSysvVolume(CDiskVolume& v, CUnixVolumeInfo& info, std::string& reason)
{
    if (v.m_sectorSize != 512)
        return false;
    ULONGLONG base = v.m_partition.m_startSector;
    std::vector<BYTE> sb(512);
    if (!v.ReadProbeSectors(sb.data(), base + 1, 1))
        return false;
    DWORD blockSize = SysvSuperblockBlockSize(sb.data());
    if (blockSize == 0)
        return false;
    const BYTE* s = sb.data();
    CSysvTail& t = info.sysv;
    t.magic = GetLe32(s + 504);
    t.state = GetLe32(s + 496);
    t.type = GetLe32(s + 508);
    t.htfs = t.magic == HTFS_MAGIC;
    for (int i = 0; i < 3; ++i)
        t.kept[i] = GetLe32(s + 212 + 4 * i);
    t.blocks = GetLe32(s + 4);
    ULONGLONG inodes;
    if (t.htfs) {
        inodes = GetLe32(s + 472);
    } else {
        ULONGLONG listBytes = (ULONGLONG)GetLe32(s) * blockSize;
        inodes = listBytes > kInodeListByte ? (listBytes - kInodeListByte) / 64 : 0;
    }
    // The inode list lies inside the volume.
    ULONGLONG volumeBytes = (ULONGLONG)t.blocks * blockSize;
    ULONGLONG inodeBytes = inodes * (t.htfs ? 128 : 64);
    if (t.blocks == 0 || inodes == 0 || kInodeListByte + inodeBytes > volumeBytes) {
        reason = "System V superblock refused: block or inode count";
        return false;
    }
    t.inodeCount = (DWORD)std::min<ULONGLONG>(inodes, 0xFFFFFFFFull);
    info.baseSector = (DWORD)base;
    info.superblockSector = (DWORD)(base + 1);
    info.blockSize = blockSize;
    info.blockShift = (BYTE)BlockShift(blockSize);
    info.flags = 0;
    info.magic = t.magic;
    info.sectorsPerBlock = blockSize / 512;
    v.m_baseSector = base;
    v.m_sectorsPerCluster = (WORD)(blockSize / 512);
    v.m_clusterSize = blockSize;
    v.m_totalSectors = (ULONGLONG)t.blocks * (blockSize / 512);
    v.m_clusterCount = t.blocks;
    v.m_rootLocation = 2;
    return true;
}

DWORD SysvAddress3(const BYTE* p)
{
    return (DWORD)GetLe16(p) + (DWORD)p[2] * 65536;
}

BOOL GetSysvInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size)
{
    if (!inode || !inode->info)
        return FALSE;
    ULONGLONG sector;
    DWORD offset, bytes;
    if (!InodePlace(inode, sector, offset, bytes))
        return FALSE;
    if (position)
        *position = (sector + inode->info->baseSector) * 512 + offset;
    if (size)
        *size = bytes;
    return TRUE;
}

BOOL ReadSysvInode(CUnixInode* inode, BYTE* raw)
{
    if (!inode || !inode->info || !inode->info->volume)
        return FALSE;
    CUnixVolumeInfo* info = inode->info;
    ULONGLONG sector;
    DWORD offset, bytes;
    if (!InodePlace(inode, sector, offset, bytes))
        return FALSE;
    std::vector<BYTE> local;
    const BYTE* data = ReadInodeSectors(*info->volume, info->baseSector + sector, 1, local);
    if (!data)
        return FALSE;
    const BYTE* d = data + offset;
    if (raw)
        memcpy(raw, d, bytes);
    CSysvInodeTail& t = inode->sysv;
    memset(&t, 0, sizeof t);
    inode->mode = GetLe16(d);
    inode->links = GetLe16(d + 2);
    inode->unit = info->blockSize;
    DWORD type = inode->mode & UNIX_TYPE_MASK;
    bool mapped = type == UNIX_TYPE_FILE || type == UNIX_TYPE_DIR || type == UNIX_TYPE_LINK;
    if (info->sysv.htfs) {
        inode->uid = GetLe32(d + 4);
        inode->gid = GetLe32(d + 8);
        inode->size = GetLe32(d + 12);
        if (mapped)
            for (int i = 0; i < 13; ++i)
                t.addresses[i] = GetLe32(d + 20 + 4 * i);
        t.kept[0] = GetLe32(d + 72);
        inode->atime = GetLe32(d + 76);
        inode->mtime = GetLe32(d + 80);
        inode->ctime = GetLe32(d + 84);
        t.kept[1] = GetLe32(d + 92);
    } else {
        inode->uid = GetLe16(d + 4);
        inode->gid = GetLe16(d + 6);
        inode->size = GetLe32(d + 8);
        if (mapped)
            for (int i = 0; i < 13; ++i)
                t.addresses[i] = SysvAddress3(d + 12 + 3 * i);
        t.kept[0] = (DWORD)(LONG)(signed char)d[51];
        inode->atime = GetLe32(d + 52);
        inode->mtime = GetLe32(d + 56);
        inode->ctime = GetLe32(d + 60);
    }
    ULONGLONG blocks = info->blockSize ? (inode->size + info->blockSize - 1) / info->blockSize : 0;
    inode->blocks = (DWORD)std::min<ULONGLONG>(blocks, 0xFFFFFFFFull);
    return TRUE;
}

DWORD ReadSysvIndirectEntry(CUnixInode* inode, DWORD block, DWORD index)
{
    std::vector<BYTE> data;
    if (!ReadBlock(inode, block, data))
        return 0;
    return EntryOf(data, index);
}

DWORD SysvBlockAddress(CUnixInode* inode, LONGLONG i)
{
    if (!inode || !inode->info || i < 0)
        return 0;
    const ULONGLONG n = inode->info->blockSize / 4;
    const DWORD k = inode->info->blockShift - 2;
    const DWORD* a = inode->sysv.addresses;
    ULONGLONG b = (ULONGLONG)i;
    if (b >= kDirect + n + n * n + n * n * n)
        return 0;
    if (b < kDirect)
        return a[b];
    b -= kDirect;
    if (b < n)
        return a[10] ? ReadSysvIndirectEntry(inode, a[10], (DWORD)b) : 0;
    ULONGLONG d = b - n;
    DWORD single;
    if (d < n * n) {
        single = a[11] ? ReadSysvIndirectEntry(inode, a[11], (DWORD)(d >> k)) : 0;
    } else {
        d -= n * n;
        DWORD dbl = a[12] ? ReadSysvIndirectEntry(inode, a[12], (DWORD)(d >> (2 * k))) : 0;
        single = dbl ? ReadSysvIndirectEntry(inode, dbl, (DWORD)((d >> k) & (n - 1))) : 0;
    }
    return single ? ReadSysvIndirectEntry(inode, single, (DWORD)(d & (n - 1))) : 0;
}

BOOL AddSysvIndirectRuns(CUnixInode* inode, DWORD block, DWORD* remaining, CRunList* runs)
{
    std::vector<BYTE> data;
    if (!ReadBlock(inode, block, data))
        return FALSE;
    CDiskVolume& v = *inode->info->volume;
    for (size_t i = 0; i < data.size() / 4 && *remaining; ++i, --*remaining)
        AddCheckedRun(v, *runs, GetLe32(data.data() + 4 * i), 1);
    return TRUE;
}

BOOL BuildSysvRunList(CUnixInode* inode, DWORD count, CRunList* runs)
{
    if (count == 0)
        return TRUE;
    if (!inode || !inode->info || !runs)
        return FALSE;
    CDiskVolume& v = *inode->info->volume;
    IndirectReadBudget budget(v);
    const DWORD* a = inode->sysv.addresses;
    DWORD remaining = count;
    for (int i = 0; i < kDirect && remaining; ++i, --remaining)
        AddCheckedRun(v, *runs, a[i], 1);
    auto finish = [&](BOOL result) {
        if (remaining)
            runs->AddRun(0, remaining);
        return remaining ? FALSE : result;
    };
    if (!remaining)
        return TRUE;
    if (a[10] == 0 || !AddSysvIndirectRuns(inode, a[10], &remaining, runs))
        return finish(FALSE);
    // Each level: the blocks of entries that the level below maps.
    std::function<bool(DWORD, int)> level = [&](DWORD block, int depth) {
        std::vector<BYTE> data;
        if (!ReadBlock(inode, block, data))
            return false;
        for (size_t i = 0; i < data.size() / 4 && remaining; ++i) {
            DWORD entry = GetLe32(data.data() + 4 * i);
            if (entry == 0)
                return false;
            bool ok = depth == 1 ? AddSysvIndirectRuns(inode, entry, &remaining, runs) != FALSE : level(entry, depth - 1);
            if (!ok)
                return false;
        }
        return true;
    };
    if (remaining && (a[11] == 0 || !level(a[11], 1)))
        return finish(FALSE);
    if (remaining && (a[12] == 0 || !level(a[12], 2)))
        return finish(FALSE);
    return finish(TRUE);
}

DWORD GetSysvLastInode(const CUnixVolumeInfo* info)
{
    return info ? info->sysv.inodeCount : 0;
}

int SysvDirectoryLayout(const CUnixVolumeInfo& info)
{
    return info.sysv.htfs ? UNIX_DIR_HTFS : UNIX_DIR_SYSV;
}
