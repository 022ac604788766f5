#include "tools/fsprobe/FsprobeUnix.h"

#include "core/DiskVolume.h"
#include "core/RawArray.h"
#include "core/UnixVolumeServices.h"
#include "engine/EntryReader.h"
#include "unixfs/Ext2Reader.h"
#include "unixfs/UnixVolume.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
bool ParseInodeId(const char* text, DWORD& n)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (errno || end == text || *end != 0 || v == 0 || v > 0xFFFFFFFFull)
        return false;
    n = (DWORD)v;
    return true;
}

std::string UtcText(DWORD t)
{
    time_t v = (time_t)t;
    struct tm tm;
    gmtime_r(&v, &tm);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}
}

bool IsUnixVolume(const CDiskVolume& volume)
{
    return IsUnixFsCode(volume.m_fsCode) && GetUnixInfo(volume);
}

std::string UnixIdText(const CFileRecord& record)
{
    return "ino:" + std::to_string(record.m_inode ? record.m_inode : (DWORD)record.m_location);
}

bool FindUnixRecordById(CDiskVolume& volume, const char* id, CFileRecord& out)
{
    DWORD n = 0;
    if (strncmp(id, "ino:", 4) != 0 || !ParseInodeId(id + 4, n))
        return false;
    CUnixInode inode;
    inode.number = n;
    inode.info = GetUnixInfo(volume);
    if (!volume.LoadInode(&inode, 0))
        return false;
    DWORD type = inode.mode & UNIX_TYPE_MASK;
    if (type != UNIX_TYPE_FILE && type != UNIX_TYPE_DIR && type != UNIX_TYPE_LINK)
        return false;
    out = CFileRecord();
    bool folder = type == UNIX_TYPE_DIR;
    out.m_kind = folder ? RECORD_KIND_FOLDER : RECORD_KIND_FILE;
    out.m_attributes = folder ? RECORD_ATTR_FOLDER : RECORD_ATTR_ARCHIVE;
    out.m_location = n;
    out.m_inode = n;
    out.m_size = inode.size;
    out.m_status = inode.links ? RECORD_STATUS_NORMAL : RECORD_STATUS_DELETED;
    UnixTimeToFileTime(inode.ctime, &out.m_created);
    UnixTimeToFileTime(inode.atime, &out.m_accessed);
    UnixTimeToFileTime(inode.mtime, &out.m_modified);
    return out.SetName(id);
}

bool ReadUnixLinkTarget(CDiskVolume& volume, const CFileRecord& record, std::string& target)
{
    target.clear();
    CUnixInode inode;
    inode.number = record.m_inode ? record.m_inode : (DWORD)record.m_location;
    inode.info = GetUnixInfo(volume);
    // A link's target is at most a block long: larger files are not looked at.
    if (!IsUnixVolume(volume) || record.IsDirectory() || record.m_size > 65536 || !volume.LoadInode(&inode, 0) ||
        (inode.mode & UNIX_TYPE_MASK) != UNIX_TYPE_LINK)
        return false;
    // Of a damaged size no more than 4,096 bytes are read.
    CEntryReader reader(&volume);
    std::string text(4096, 0);
    if (reader.Open(&record, 0, TRUE)) {
        ULONGLONG want = std::min<ULONGLONG>(reader.GetSize(), text.size());
        text.resize((size_t)reader.Read((BYTE*)text.data(), (size_t)want));
        reader.Close();
    } else {
        text = "?";
    }
    for (unsigned char c : text) {
        char escaped[8];
        if (c < 0x20 || c == 0x7F || c == '\\') {
            snprintf(escaped, sizeof escaped, c == '\\' ? "\\\\" : "\\x%02X", c);
            target += escaped;
        } else {
            target += (char)c;
        }
    }
    return true;
}

void PrintUnixInfo(const CDiskVolume& v)
{
    const CUnixVolumeInfo* info = GetUnixInfo(v);
    if (!info)
        return;
    if (info->fsCode == UNIX_FS_UFS) {
        const CUfsTail& u = info->ufs;
        printf("unix\tUFS1 %s\n", IsSwapped(info->flags) ? "big-endian" : "little-endian");
        printf("block_size\t%u\nfragment_size\t%u\ngroups\t%u\ninodes\t%u\n", u.blockSize, u.fragSize, u.groups,
               (unsigned)((ULONGLONG)u.groups * u.inodesPerGroup));
        if (u.mountPoint[0])
            printf("mount_point\t%s\n", u.mountPoint);
    } else if (info->fsCode == UNIX_FS_EXT2) {
        const CExt2Tail& e = info->ext2;
        printf("unix\t%s%s\n", Ext2FamilyName(e.compat, e.incompat),
               (e.incompat & EXT2_INCOMPAT_RECOVER) ? " (journal not replayed)" : "");
        printf("block_size\t%u\nfragment_size\t%u\ngroups\t%u\ninodes\t%u\n", info->blockSize, e.fragSize, e.groups,
               e.inodeCount);
    }
}

void PrintUnixRefusal()
{
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    if (unix && *unix->GetRefusal())
        fprintf(stderr, "fsprobe: %s\n", unix->GetRefusal());
}

int RunInode(CDiskVolume& volume, const char* text)
{
    DWORD n = 0;
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    if (!IsUnixVolume(volume) || !unix || !ParseInodeId(text, n)) {
        fprintf(stderr, "fsprobe: %s: no such inode on this volume\n", text);
        return 1;
    }
    CUnixInode inode;
    inode.number = n;
    inode.info = GetUnixInfo(volume);
    ULONGLONG position = 0;
    DWORD size = 0;
    if (!volume.LoadInode(&inode, 0) || !volume.GetInodeLocation(n, position, size)) {
        fprintf(stderr, "fsprobe: %s: the inode cannot be read\n", text);
        return 1;
    }
    printf("inode\t%u\n", n);
    printf("mode\t0%o\n", (unsigned)inode.mode);
    printf("links\t%u\nuid\t%u\ngid\t%u\n", inode.links, inode.uid, inode.gid);
    printf("size\t%" PRIu64 "\n", (uint64_t)inode.size);
    printf("atime\t%s\nmtime\t%s\nctime\t%s\n", UtcText(inode.atime).c_str(), UtcText(inode.mtime).c_str(),
           UtcText(inode.ctime).c_str());
    printf("blocks\t%u\n", inode.blocks);
    printf("position\t%" PRIu64 "\ninode_size\t%u\n", (uint64_t)position, size);
    const DWORD* direct = inode.info->fsCode == UNIX_FS_UFS ? inode.ufs.addresses : inode.ext2.blocks;
    bool inlineLink = inode.info->fsCode == UNIX_FS_UFS && inode.ufs.inlineLink;
    printf("direct");
    for (int i = 0; i < 12; ++i)
        printf("\t%u", inlineLink ? 0 : direct[i]);
    printf("\nindirect\t%u\t%u\t%u\n", inlineLink ? 0 : direct[12], inlineLink ? 0 : direct[13],
           inlineLink ? 0 : direct[14]);
    // The indirect blocks of the file's clusters: the volume's preparation
    // of a UFS entry, the ext2 reader's collection.
    CRawArray indirect;
    indirect.Init(4);
    ULONGLONG clusters = volume.BytesToClusters(inode.size);
    DWORD count = clusters > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)clusters;
    BOOL collected = inode.info->fsCode == UNIX_FS_UFS ? volume.PrepareUnixEntry(&inode, count, &indirect)
                                                       : CollectExt2IndirectBlocks(&inode, count, &indirect);
    printf("indirect_blocks");
    if (!collected)
        printf("\tnone");
    for (int i = 0; i < indirect.GetCount(); ++i) {
        DWORD block = 0;
        indirect.GetAt(i, &block);
        printf("\t%u", block);
    }
    printf("\n");
    CRunList runs;
    ULONGLONG bytes = 0;
    const char* reason = nullptr;
    if (!unix->BuildRunList(volume, n, runs, bytes, &reason)) {
        printf("runs\tnone (%s)\n", reason ? reason : "");
        return 0;
    }
    for (int i = 0; i < runs.GetCount(); ++i) {
        RunEntry r = runs.GetRun(i);
        printf("run\t%" PRIu64 "\t%" PRIu64 "\n", (uint64_t)r.start, (uint64_t)r.length);
    }
    return 0;
}
