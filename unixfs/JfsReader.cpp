#include "unixfs/JfsReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/RawArray.h"
#include "unixfs/UnixMapping.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const DWORD kJfsSuperblockOffset = 4096;
const DWORD kJfsFlags = 33;
const DWORD kInodeSize = 128;
const ULONGLONG kFirstInodeTableBlock = 32;
const DWORD kFragmentMask = 0x0FFFFFFF;

DWORD GetBe32(const BYTE* p)
{
    return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3];
}

WORD GetBe16(const BYTE* p)
{
    return (WORD)(p[0] << 8 | p[1]);
}

bool IsPowerOfTwo(DWORD v)
{
    return v && !(v & (v - 1));
}

const CJfsTail& Jfs(const CUnixInode* inode)
{
    return inode->info->jfs;
}

// The indirect block at an address of the inode's form, as entries.
bool ReadIndirect(CUnixInode* inode, DWORD address, std::vector<DWORD>& entries)
{
    CUnixVolumeInfo* info = inode->info;
    CDiskVolume& v = *info->volume;
    ULONGLONG fragment = JfsAddressToFragment(inode, address);
    if (address == 0 || !IsClusterInVolume(v, fragment, Jfs(inode).fragsPerBlock) || !TakeIndirectRead())
        return false;
    std::vector<BYTE> raw(info->jfs.blockSize);
    int sectors = (int)(info->jfs.blockSize / 512);
    if (v.ReadSectors(raw.data(), v.ClusterToSector((DWORD)fragment), sectors) != sectors)
        return false;
    entries.resize(raw.size() / 4);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = GetBe32(raw.data() + 4 * i);
    return true;
}

// Logical block runs of one block each, joined where they continue.
void AddBlock(CUnixInode* inode, CRunList& runs, DWORD address, DWORD& remaining)
{
    const DWORD per = Jfs(inode).fragsPerBlock;
    DWORD units = std::min(per, remaining);
    if (address == 0)
        runs.AddRun(0, units);
    else
        AddCheckedRun(*inode->info->volume, runs, JfsAddressToFragment(inode, address), units);
    remaining -= units;
}

bool AddIndirectRuns(CUnixInode* inode, DWORD address, DWORD blocksPerEntry, DWORD& remaining, CRunList& runs)
{
    std::vector<DWORD> entries;
    if (!ReadIndirect(inode, address, entries))
        return false;
    for (size_t i = 0; i < entries.size() && remaining; ++i)
        for (DWORD k = 0; k < blocksPerEntry && remaining; ++k)
            AddBlock(inode, runs, entries[i] ? entries[i] + k * (inode->jfs.fragments ? Jfs(inode).fragsPerBlock : 1) : 0,
                     remaining);
    return true;
}
} // namespace

bool IsJfsBlockSize(DWORD value)
{
    return value == 512 || value == 1024 || value == 2048 || value == 4096;
}

bool IsJfsSuperblock(const BYTE* sb)
{
    static const BYTE anyVersion[4] = {0x67, 0x29, 0xCF, 0x91};
    static const BYTE earlyVersions[4] = {0x91, 0xCF, 0x29, 0x67};
    static const BYTE third[4] = {0x65, 0x87, 0x21, 0x43};
    static const BYTE fourth[4] = {0x43, 0x21, 0x87, 0x65};
    DWORD version = GetBe32(sb + 48);
    if (memcmp(sb, anyVersion, 4) == 0 || memcmp(sb, third, 4) == 0 || memcmp(sb, fourth, 4) == 0)
        return true;
    return memcmp(sb, earlyVersions, 4) == 0 && (version == 1 || version == 2);
}

BOOL ProbeJfsSuperblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    if (v.m_sectorSize == 0 || kJfsSuperblockOffset % v.m_sectorSize != 0)
        return FALSE;
    int sectors = (int)(kJfsSuperblockOffset / v.m_sectorSize);
    std::vector<BYTE> sb(kJfsSuperblockOffset);
    if (v.ReadSectors(sb.data(), start + sectors, sectors) != sectors || !IsJfsSuperblock(sb.data()))
        return FALSE;
    if (name && nameSize) {
        size_t n = 0;
        while (n + 1 < nameSize && n < 6 && sb[24 + n])
            ++n;
        memcpy(name, sb.data() + 24, n);
        name[n] = 0;
    }
    if (size)
        *size = GetBe32(sb.data() + 16);
    return TRUE;
}

bool MountJfsVolume(CDiskVolume& v, CUnixVolumeInfo& info, std::string& reason)
{
    if (v.m_sectorSize != 512)
        return false;
    ULONGLONG base = v.m_partition.m_startSector;
    std::vector<BYTE> sb(kJfsSuperblockOffset);
    const int sectors = (int)(kJfsSuperblockOffset / 512);
    if (!v.ReadProbeSectors(sb.data(), base + sectors, sectors) || !IsJfsSuperblock(sb.data()))
        return false;
    const BYTE* s = sb.data();
    auto refuse = [&](const char* why) {
        reason = std::string("JFS superblock refused: ") + why;
        return false;
    };
    CJfsTail& t = info.jfs;
    memcpy(t.magic, s, 8);
    t.groupSize = GetBe32(s + 8);
    t.sizeSectors = GetBe32(s + 16);
    t.blockSize = GetBe16(s + 20);
    memcpy(t.name, s + 24, 6);
    memcpy(t.pack, s + 30, 6);
    t.version = GetBe32(s + 48);
    DWORD frag = GetBe32(s + 52);
    t.fragSize = t.version == 1 && frag ? frag : t.blockSize;
    t.inodesPerGroup = t.version == 1 ? GetBe32(s + 56) : t.groupSize;
    t.word60 = GetBe32(s + 60);
    static const BYTE plain[4] = {0x67, 0x29, 0xCF, 0x91};
    t.shift = t.version == 2 && memcmp(s, plain, 4) != 0 ? GetBe32(s + 64) : 0;
    if (!IsJfsBlockSize(t.blockSize) || t.blockSize < 512)
        return refuse("block size");
    if (!IsPowerOfTwo(t.fragSize) || t.fragSize < 512 || t.fragSize > t.blockSize)
        return refuse("fragment size");
    if (t.shift >= 16)
        return refuse("double-indirect shift");
    if (t.sizeSectors == 0 || t.groupSize == 0 || t.inodesPerGroup == 0)
        return refuse("size, group size or inodes per group");
    t.mask = (1u << t.shift) - 1;
    t.sectorsPerFrag = t.fragSize / 512;
    t.fragsPerBlock = t.blockSize / t.fragSize;
    t.perIndirect = t.blockSize / 4;
    info.baseSector = (DWORD)base;
    info.superblockSector = (DWORD)(base + sectors);
    // The volume counts in fragments: blocks and fragments both map to them.
    info.blockSize = t.fragSize;
    info.blockShift = 0;
    while ((1u << info.blockShift) < t.fragSize)
        ++info.blockShift;
    info.flags = kJfsFlags;
    info.magic = GetBe32(s);
    info.sectorsPerBlock = t.sectorsPerFrag;
    v.m_baseSector = base;
    v.m_sectorsPerCluster = (WORD)t.sectorsPerFrag;
    v.m_clusterSize = t.fragSize;
    v.m_totalSectors = t.sizeSectors;
    v.m_clusterCount = (t.sizeSectors + t.sectorsPerFrag - 1) / t.sectorsPerFrag;
    v.m_rootLocation = 2;
    return true;
}

DWORD GetJfsLastInode(const CUnixVolumeInfo* info)
{
    if (!info || info->jfs.groupSize == 0 || info->jfs.sectorsPerFrag == 0)
        return 0;
    ULONGLONG groupSectors = (ULONGLONG)info->jfs.groupSize * info->jfs.sectorsPerFrag;
    ULONGLONG groups = (info->jfs.sizeSectors + groupSectors - 1) / groupSectors;
    // Inodes are numbered from 0: the highest is one less than the groups hold.
    ULONGLONG count = groups * info->jfs.inodesPerGroup;
    return count == 0 ? 0 : (DWORD)std::min<ULONGLONG>(count - 1, 0xFFFFFFFFull);
}

BOOL GetJfsInodeLocation(CUnixInode* inode, ULONGLONG* position, DWORD* size)
{
    if (!inode || !inode->info)
        return FALSE;
    const CJfsTail& t = Jfs(inode);
    const CUnixVolumeInfo* info = inode->info;
    DWORD n = inode->number;
    if (t.fragSize < 512 || t.inodesPerGroup == 0 || n > GetJfsLastInode(info))
        return FALSE;
    ULONGLONG start, index;
    if (n < t.inodesPerGroup) {
        start = info->baseSector + kFirstInodeTableBlock * (t.blockSize / 512);
        index = n;
    } else {
        start = info->baseSector + (ULONGLONG)(n / t.inodesPerGroup) * t.groupSize * t.sectorsPerFrag;
        index = n % t.inodesPerGroup;
    }
    ULONGLONG sector = start + index / (512 / kInodeSize);
    if (position)
        *position = sector * 512 + index % (512 / kInodeSize) * kInodeSize;
    if (size)
        *size = kInodeSize;
    return TRUE;
}

BOOL ReadJfsInode(CUnixInode* inode, BYTE* raw)
{
    ULONGLONG position = 0;
    if (!inode || !inode->info || !inode->info->volume || !GetJfsInodeLocation(inode, &position, nullptr))
        return FALSE;
    CUnixVolumeInfo* info = inode->info;
    std::vector<BYTE> local;
    const BYTE* data = ReadInodeSectors(*info->volume, position / 512, 1, local);
    if (!data)
        return FALSE;
    const BYTE* d = data + position % 512;
    if (raw)
        memcpy(raw, d, kInodeSize);
    CJfsInodeTail& t = inode->jfs;
    t.word0 = GetBe32(d);
    inode->mode = GetBe32(d + 4);
    inode->links = GetBe16(d + 8);
    inode->uid = GetBe32(d + 12);
    inode->gid = GetBe32(d + 16);
    inode->size = (ULONGLONG)GetBe32(d + 76) << 32 | GetBe32(d + 20);
    inode->blocks = GetBe32(d + 24);
    inode->mtime = GetBe32(d + 28);
    inode->atime = GetBe32(d + 36);
    inode->ctime = GetBe32(d + 44);
    inode->unit = info->jfs.blockSize;
    for (int i = 0; i < 8; ++i)
        t.direct[i] = GetBe32(d + 80 + 4 * i);
    t.word112 = GetBe32(d + 112);
    t.indirect = GetBe32(d + 116);
    t.fragments = false;
    const DWORD fragSize = info->jfs.fragSize, blockSize = info->jfs.blockSize;
    if (fragSize >= 512 && fragSize < 4096 && blockSize) {
        ULONGLONG b = (inode->size + blockSize - 1) / blockSize;
        bool high = false;
        for (DWORD a : t.direct)
            high = high || a > kFragmentMask;
        if (b != inode->blocks || high) {
            t.fragments = true;
            inode->blocks = (DWORD)std::min<ULONGLONG>(b, 0xFFFFFFFFull);
        }
    }
    return TRUE;
}

ULONGLONG JfsAddressToFragment(const CUnixInode* inode, DWORD address)
{
    if (inode->jfs.fragments)
        return address & kFragmentMask;
    return (ULONGLONG)address * Jfs(inode).fragsPerBlock;
}

DWORD ReadJfsIndirectEntry(CUnixInode* inode, DWORD address, DWORD index)
{
    std::vector<DWORD> entries;
    if (!ReadIndirect(inode, address, entries) || index >= entries.size())
        return 0;
    return entries[index];
}

DWORD JfsBlockAddress(CUnixInode* inode, LONGLONG i)
{
    if (!inode || !inode->info || i < 0 || (ULONGLONG)i >= inode->blocks)
        return 0;
    const CJfsInodeTail& t = inode->jfs;
    if (i < 8)
        return t.direct[i];
    if (t.indirect == 0)
        return 0;
    const ULONGLONG n = Jfs(inode).perIndirect;
    if (inode->blocks <= n)
        return ReadJfsIndirectEntry(inode, t.indirect, (DWORD)i);
    const DWORD shift = Jfs(inode).shift, mask = Jfs(inode).mask;
    ULONGLONG b = (ULONGLONG)i;
    if (b < n) {
        ULONGLONG slot = 2 * (b / n) + 1;
        DWORD single = slot < n ? ReadJfsIndirectEntry(inode, t.indirect, (DWORD)slot) : 0;
        if (single == 0)
            single = t.direct[7] + (t.fragments ? Jfs(inode).fragsPerBlock : 1);
        return ReadJfsIndirectEntry(inode, single, (DWORD)(b & (n - 1)));
    }
    ULONGLONG d = n + ((b - n) >> shift);
    ULONGLONG slot = 2 * (d / n) + 1;
    DWORD single = slot < n ? ReadJfsIndirectEntry(inode, t.indirect, (DWORD)slot) : 0;
    if (single == 0)
        return 0;
    DWORD entry = ReadJfsIndirectEntry(inode, single, (DWORD)(d & (n - 1)));
    return entry ? entry + (DWORD)((b - n) & mask) : 0;
}

BOOL BuildJfsRunList(CUnixInode* inode, DWORD count, CRunList* runs)
{
    if (count == 0)
        return TRUE;
    if (!inode || !inode->info || !runs)
        return FALSE;
    CDiskVolume& v = *inode->info->volume;
    IndirectReadBudget budget(v);
    const CJfsInodeTail& t = inode->jfs;
    const DWORD per = Jfs(inode).fragsPerBlock;
    // count is in fragments (the volume's clusters).
    DWORD remaining = count;
    const ULONGLONG blocks = ((ULONGLONG)count + per - 1) / per;
    auto finish = [&](BOOL result) {
        if (remaining)
            runs->AddRun(0, remaining);
        return remaining ? FALSE : result;
    };
    if (blocks <= 8) {
        for (int i = 0; i < 8 && remaining; ++i)
            AddBlock(inode, *runs, t.direct[i], remaining);
        return TRUE;
    }
    if (t.indirect == 0)
        return finish(FALSE);
    const ULONGLONG n = Jfs(inode).perIndirect;
    if (blocks <= n)
        return finish(AddIndirectRuns(inode, t.indirect, 1, remaining, *runs) ? TRUE : FALSE);
    std::vector<DWORD> dbl;
    if (!ReadIndirect(inode, t.indirect, dbl))
        return finish(FALSE);
    // The first n blocks: entry 1, or when it is empty the block after the
    // last direct one if it repeats the direct addresses.
    DWORD first = dbl.size() > 1 ? dbl[1] : 0;
    if (first == 0 && t.direct[7]) {
        DWORD next = t.direct[7] + (t.fragments ? per : 1);
        std::vector<DWORD> single;
        if (ReadIndirect(inode, next, single) && single.size() >= 8 && std::equal(t.direct, t.direct + 8, single.begin()))
            first = next;
    }
    if (first != 0) {
        if (!AddIndirectRuns(inode, first, 1, remaining, *runs))
            return finish(FALSE);
        // The further blocks as the lookup finds them: entries 3, 5, ...
        const DWORD step = 1u << Jfs(inode).shift;
        for (size_t e = 3; e < n && e < dbl.size() && remaining; e += 2) {
            if (dbl[e] == 0) {
                DWORD hole = (DWORD)std::min<ULONGLONG>(n * step * per, remaining);
                runs->AddRun(0, hole);
                remaining -= hole;
            } else if (!AddIndirectRuns(inode, dbl[e], step, remaining, *runs)) {
                return finish(FALSE);
            }
        }
        return finish(TRUE);
    }
    for (int i = 0; i < 8 && remaining; ++i)
        AddBlock(inode, *runs, t.direct[i], remaining);
    return finish(FALSE);
}
