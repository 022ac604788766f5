#include "unixfs/UnixVolume.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/RawArray.h"
#include "core/UnixVolumeServices.h"
#include "engine/UnixFolderReader.h"
#include "unixfs/AixLvm.h"
#include "unixfs/Ext2Reader.h"
#include "unixfs/JfsReader.h"
#include "unixfs/SysvReader.h"
#include "unixfs/UfsReader.h"
#include "unixfs/UnixLabelScanner.h"
#include "unixfs/VxfsReader.h"
#include "unixfs/UnixDirReader.h"

#include <algorithm>
#include <cstring>

void SwapArray16(WORD* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = ByteSwap16(values[i]);
}

void SwapArray32(DWORD* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = ByteSwap32(values[i]);
}

void SwapArray64(ULONGLONG* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = ByteSwap64(values[i]);
}

void SwapArray32If(DWORD flags, DWORD* values, size_t count)
{
    if (IsSwapped(flags))
        SwapArray32(values, count);
}

void SwapArray64If(DWORD flags, ULONGLONG* values, size_t count)
{
    if (IsSwapped(flags))
        SwapArray64(values, count);
}

WORD GetUnix16(DWORD flags, const BYTE* p)
{
    WORD v = GetLe16(p);
    return IsSwapped(flags) ? ByteSwap16(v) : v;
}

DWORD GetUnix32(DWORD flags, const BYTE* p)
{
    DWORD v = GetLe32(p);
    return IsSwapped(flags) ? ByteSwap32(v) : v;
}

ULONGLONG GetUnix64(DWORD flags, const BYTE* p)
{
    // A swapped 64-bit field is big-endian as a whole.
    if (!IsSwapped(flags))
        return GetLe64(p);
    ULONGLONG v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void UnixTimeToFileTime(DWORD time, FILETIME* out)
{
    if (!out)
        return;
    // 1980-01-01 00:00:00 UTC for a time never set.
    *out = UnixTimeToFileTime(time == 0 ? (int64_t)315532800 : (int64_t)time, 0);
}

CUnixVolumeInfo* GetUnixInfo(const CDiskVolume& volume)
{
    return volume.m_unixInfo.get();
}

namespace {
int UfsDirectoryLayout(const CUnixVolumeInfo& info)
{
    return (info.flags & UFS_FLAG_44BSD) == UFS_FLAG_44BSD ? UNIX_DIR_UFS44 : UNIX_DIR_UFS_OLD;
}

int Ext2DirectoryLayout(const CUnixVolumeInfo&)
{
    return UNIX_DIR_EXT2;
}

// One row per file-system code; later readers add theirs.
const UnixFileSystemRow s_rows[] = {
    {UNIX_FS_UFS, "UFS", &MountUfsVolume, &ReadUfsInode, &GetUfsInodeLocation, &BuildUfsRunList,
     &CollectUfsIndirectBlocks, &MarkUfsMetadataClusters, &UfsDirectoryLayout, &GetUfsLastInode, 1},
    {UNIX_FS_JFS, "JFS", &MountJfsVolume, &ReadJfsInode, &GetJfsInodeLocation, &BuildJfsRunList, nullptr, nullptr,
     nullptr, &GetJfsLastInode, 2},
    {UNIX_FS_VXFS, "VXFS", &MountVxfsVolume, &ReadVxfsInode, &GetVxfsInodeLocation, &BuildVxfsRunList, nullptr,
     nullptr, &VxfsDirectoryLayout, &GetVxfsLastInode, 3},
    {UNIX_FS_SYSV, "SYSV", &MountSysvVolume, &ReadSysvInode, &GetSysvInodeLocation, &BuildSysvRunList, nullptr,
     nullptr, &SysvDirectoryLayout, &GetSysvLastInode, 4},
    {UNIX_FS_EXT2, "ext2", &MountExt2Volume, &ReadExt2Inode, &GetExt2InodeLocation, &BuildExt2RunList,
     &CollectExt2IndirectBlocks, nullptr, &Ext2DirectoryLayout, &GetExt2LastInode, 0},
};

// A symbolic link whose text lies in the inode's address area: UFS keeps
// it there when the link has no blocks, ext2 when it is shorter than 60
// bytes and holds no block but its extended-attribute block.
bool IsInlineLink(WORD code, const CUnixInode& inode)
{
    if ((inode.mode & UNIX_TYPE_MASK) != UNIX_TYPE_LINK)
        return false;
    if (code == UNIX_FS_UFS)
        return inode.ufs.inlineLink;
    if (code != UNIX_FS_EXT2 || inode.size >= 60)
        return false;
    DWORD aclSectors = inode.ext2.fileAcl ? inode.info->blockSize / 512 : 0;
    return inode.blocks == aclSectors;
}

const UnixFileSystemRow* RowOf(const CDiskVolume& volume)
{
    CUnixVolumeInfo* info = GetUnixInfo(volume);
    return info && info->fsCode == volume.m_fsCode ? FindUnixFileSystem(info->fsCode) : nullptr;
}

class CUnixVolumeServices : public IUnixVolumeServices {
public:
    BOOL Mount(CDiskVolume& volume, WORD preferred) override
    {
        m_refusal.clear();
        std::vector<const UnixFileSystemRow*> order = GetUnixMountOrder();
        if (const UnixFileSystemRow* first = FindUnixFileSystem(preferred)) {
            order.erase(std::remove(order.begin(), order.end(), first), order.end());
            order.insert(order.begin(), first);
        }
        for (const UnixFileSystemRow* row : order) {
            auto info = std::make_shared<CUnixVolumeInfo>();
            info->volume = &volume;
            info->fsCode = row->code;
            std::string reason;
            if (!row->mount(volume, *info, reason)) {
                if (m_refusal.empty())
                    m_refusal = reason;
                continue;
            }
            volume.m_unixInfo = info;
            volume.m_fsCode = row->code;
            const char* name = row->name;
            if (row->code == UNIX_FS_EXT2)
                name = Ext2FamilyName(info->ext2.compat, info->ext2.incompat);
            if (row->code == UNIX_FS_SYSV && info->sysv.htfs)
                name = "HTFS";
            memset(volume.m_fsName, 0, sizeof volume.m_fsName);
            strncpy(volume.m_fsName, name, sizeof volume.m_fsName - 1);
            m_refusal.clear();
            return TRUE;
        }
        return FALSE;
    }
    const char* GetRefusal() const override { return m_refusal.c_str(); }
    BOOL LoadInode(CDiskVolume& volume, CUnixInode* inode, BYTE* raw) override
    {
        const UnixFileSystemRow* row = RowOf(volume);
        if (!row || !inode)
            return FALSE;
        inode->info = GetUnixInfo(volume);
        return row->readInode(inode, raw);
    }
    BOOL GetInodeLocation(CDiskVolume& volume, DWORD number, ULONGLONG& position, DWORD& size) override
    {
        const UnixFileSystemRow* row = RowOf(volume);
        if (!row)
            return FALSE;
        CUnixInode inode;
        inode.number = number;
        inode.info = GetUnixInfo(volume);
        if (number > row->lastInode(inode.info))
            return FALSE;
        return row->inodeLocation(&inode, &position, &size);
    }
    BOOL CollectIndirectBlocks(CDiskVolume& volume, const CUnixInode* inode, DWORD count, CRawArray* list) override
    {
        const UnixFileSystemRow* row = RowOf(volume);
        if (!row || !row->collectIndirect || !inode)
            return FALSE;
        CUnixInode copy = *inode;
        copy.info = GetUnixInfo(volume);
        return row->collectIndirect(&copy, count, list);
    }
    void MarkMetadataClusters(CDiskVolume& volume) override
    {
        if (const UnixFileSystemRow* row = RowOf(volume); row && row->markMetadata)
            row->markMetadata(&volume);
    }
    DWORD GetLastInode(const CDiskVolume& volume) override
    {
        const UnixFileSystemRow* row = RowOf(volume);
        return row ? row->lastInode(GetUnixInfo(volume)) : 0;
    }
    BOOL BuildRunList(CDiskVolume& volume, DWORD number, CRunList& runs, ULONGLONG& size,
                      const char** reason) override
    {
        static const char* const NO_INODE = "the inode cannot be read";
        static const char* const EXTENTS = "the inode keeps its data in extents or inline, which are not read";
        static const char* const NO_DATA = "the inode is not a file or a folder with data blocks";
        const UnixFileSystemRow* row = RowOf(volume);
        CUnixInode inode;
        inode.number = number;
        inode.info = GetUnixInfo(volume);
        if (!row || number == 0 || number > row->lastInode(inode.info) || !row->readInode(&inode, nullptr)) {
            if (reason)
                *reason = NO_INODE;
            return FALSE;
        }
        size = inode.size;
        if (row->code == UNIX_FS_EXT2 && (inode.ext2.flags & (EXT2_EXTENTS_FL | EXT2_INLINE_DATA_FL))) {
            if (reason)
                *reason = EXTENTS;
            return FALSE;
        }
        DWORD type = inode.mode & UNIX_TYPE_MASK;
        if (type != UNIX_TYPE_FILE && type != UNIX_TYPE_DIR && type != UNIX_TYPE_LINK) {
            if (reason)
                *reason = NO_DATA;
            return FALSE;
        }
        // A short link keeps its text in the inode: no blocks to map.
        if (IsInlineLink(row->code, inode))
            return TRUE;
        ULONGLONG bytes = inode.info->blockSize;
        ULONGLONG clusters = bytes ? (size + bytes - 1) / bytes : 0;
        DWORD count = (DWORD)std::min<ULONGLONG>(clusters, 0xFFFFFFFFull);
        // The map's result tells a broken map; what it covered still reads.
        row->buildRunList(&inode, count, &runs);
        return TRUE;
    }
    DWORD GetFirstBlock(CDiskVolume& volume, const CUnixInode* inode) override
    {
        const UnixFileSystemRow* row = RowOf(volume);
        if (!row || !inode)
            return 0;
        CUnixInode copy = *inode;
        copy.info = GetUnixInfo(volume);
        CRunList runs;
        if (!row->buildRunList(&copy, 1, &runs) && runs.GetCount() == 0)
            return 0;
        return runs.GetCount() ? (DWORD)runs.GetRun(0).start : 0;
    }
    int ScanFirstSectors(CDiskVolume& volume, CPartitionList& list) override
    {
        CUnixLabelScanner scanner(&volume, &list);
        scanner.m_listUnrecognised = false;
        return scanner.Scan();
    }
    bool GetImmediateData(CDiskVolume& volume, DWORD number, BYTE (&data)[96]) override
    {
        const UnixFileSystemRow* row = RowOf(volume);
        if (!row)
            return false;
        CUnixInode inode;
        inode.number = number;
        inode.info = GetUnixInfo(volume);
        if (!row->readInode(&inode, nullptr))
            return false;
        if (row->code == UNIX_FS_VXFS && inode.vxfs.orgType == 2) {
            memcpy(data, inode.vxfs.immediate, sizeof data);
            return true;
        }
        if (!IsInlineLink(row->code, inode))
            return false;
        // The 60 bytes of the address area, as they lie on the disk.
        memset(data, 0, sizeof data);
        if (row->code == UNIX_FS_UFS)
            memcpy(data, inode.ufs.addresses, 60);
        else
            for (int i = 0; i < 15; ++i)
                PutLe32(data + 4 * i, inode.ext2.blocks[i]);
        return true;
    }
    int ReadAixLvm(CDiskVolume& volume, WORD lv, CHpuxLvmMap& map) override
    {
        return ::ReadAixLvm(volume, lv, map);
    }

private:
    std::string m_refusal;
};

CUnixVolumeServices g_services;

std::unique_ptr<IUnixFolderReader> MakeFolderReader(CDiskVolume* volume)
{
    CUnixVolumeInfo* info = volume ? GetUnixInfo(*volume) : nullptr;
    const UnixFileSystemRow* row = info ? FindUnixFileSystem(info->fsCode) : nullptr;
    if (!row || !row->directoryLayout || row->directoryLayout(*info) == UNIX_DIR_NONE)
        return nullptr;
    return std::make_unique<CUnixDirReader>(volume, row->directoryLayout(*info));
}
}

const UnixFileSystemRow* FindUnixFileSystem(WORD code)
{
    for (const UnixFileSystemRow& row : s_rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

std::vector<const UnixFileSystemRow*> GetUnixMountOrder()
{
    std::vector<const UnixFileSystemRow*> order;
    for (const UnixFileSystemRow& row : s_rows)
        order.push_back(&row);
    std::stable_sort(order.begin(), order.end(),
                     [](const UnixFileSystemRow* a, const UnixFileSystemRow* b) { return a->mountOrder < b->mountOrder; });
    return order;
}

DWORD GetUnixLastInode(const CUnixVolumeInfo* info)
{
    const UnixFileSystemRow* row = info ? FindUnixFileSystem(info->fsCode) : nullptr;
    return row ? row->lastInode(info) : 0;
}

bool ReadUnixBaseSectors(CUnixVolumeInfo* info, BYTE* buffer, ULONGLONG sector, int count)
{
    return info && info->volume && info->volume->ReadSectors(buffer, info->baseSector + sector, count) == count;
}

void RegisterUnixVolumes()
{
    RegisterUnixVolumeServices(&g_services);
    RegisterUnixFolderReaderMaker(&MakeFolderReader);
}
