#include "scans/core/LostInodeScan.h"

#include "core/DiskVolume.h"
#include "core/UnixVolumeServices.h"
#include "engine/CorvessaDoc.h"
#include "engine/DocumentServices.h"
#include "engine/EntryReader.h"
#include "engine/FileRecordList.h"
#include "engine/LocationList.h"
#include "unixfs/UnixMapping.h"
#include "unixfs/UnixVolume.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const BYTE kFileAttribute = 0x20;
const BYTE kFolderAttribute = 0x10;
const size_t kHeadBytes = 1024;

bool IsSortedList(const CLocationList& list)
{
    return list.m_count <= 1 || std::is_sorted(list.m_items, list.m_items + list.m_count);
}
} // namespace

InodeWorker ChooseInodeWorker(const CCorvessaDoc& doc)
{
    const CDiskVolume* volume = doc.m_volume;
    if (!volume || !volume->m_unixInfo)
        return InodeWorker::None;
    switch (volume->m_fsCode) {
    case UNIX_FS_JFS:
        return volume->m_unixInfo->jfs.version == 1 ? InodeWorker::Unix : InodeWorker::Jfs;
    case UNIX_FS_UFS:
    case UNIX_FS_VXFS:
    case UNIX_FS_SYSV:
    case UNIX_FS_EXT2:
        return InodeWorker::Unix;
    default:
        return InodeWorker::None;
    }
}

CLostInodeScan::CLostInodeScan(CCorvessaDoc& doc, IRecordScanHost& host) : m_doc(doc), m_host(host) {}

int CLostInodeScan::Run()
{
    m_folders = m_files = 0;
    m_loaded = 0;
    InodeWorker worker = ChooseInodeWorker(m_doc);
    if (worker == InodeWorker::None)
        return IDCANCEL;
    return Walk(worker == InodeWorker::Jfs);
}

bool CLostInodeScan::Classify(const CUnixInode& inode, DWORD i, CFileRecord& record)
{
    record.m_parentLocation = RECORD_NO_PARENT;
    const DWORD type = inode.mode & UNIX_TYPE_MASK;
    if (type == UNIX_TYPE_FILE) {
        if (inode.size == 0 || (inode.size >> 32) >= 16)
            return false;
        record.m_kind = RECORD_KIND_FILE;
        record.m_attributes = kFileAttribute;
    } else if (type == UNIX_TYPE_DIR) {
        if (inode.size == 0 || inode.size >= kMaxFolderSize)
            return false;
        DWORD parent = 0;
        if (m_doc.m_engine.IsFolderEmpty(i, &parent))
            return false;
        record.m_kind = RECORD_KIND_FOLDER;
        record.m_attributes = kFolderAttribute;
        record.m_parentLocation = parent;
    } else {
        return false;
    }
    UnixTimeToFileTime(inode.ctime, &record.m_created);
    UnixTimeToFileTime(inode.atime, &record.m_accessed);
    UnixTimeToFileTime(inode.mtime, &record.m_modified);
    record.m_size = inode.size;
    record.m_location = i;
    record.m_inode = i;
    record.m_recordNumber = i;
    record.m_status = RECORD_STATUS_DELETED;
    record.SetShortName("");
    return true;
}

void CLostInodeScan::NameFile(CFileRecord& record, DWORD i)
{
    char name[160];
    snprintf(name, sizeof name, "#%lu", (unsigned long)i);
    CEntryReader reader(m_doc.m_volume);
    if (reader.Open(&record, m_doc.m_engine.m_freeTestFatCopy, TRUE)) {
        std::vector<BYTE> head(kHeadBytes, 0);
        const size_t want = std::min<size_t>(kHeadBytes, std::max<DWORD>(m_doc.m_volume->m_sectorSize, 1));
        BOOL mapped = FALSE;
        const ULONGLONG sector = reader.GetDiskSector(0, &mapped);
        m_doc.m_volume->ResetOperationZeroFill();
        // A file shorter than a sector reads its size; zeros behind it.
        const size_t expected = (size_t)std::min<ULONGLONG>(want, record.m_size);
        const bool read =
            reader.ReadAt(head.data(), 0, want) == expected && m_doc.m_volume->GetOperationZeroFilled() == 0;
        // No detection on a first sector that could not be read.
        if (read && mapped) {
            ULONGLONG size = record.m_size;
            char detected[64] = {0};
            IFileTypeRegistry& types = m_doc.GetFileTypes();
            int t = types.DetectFileType(m_doc, nullptr, sector, head.data(), size, 1, detected, sizeof detected);
            if (t >= 0) {
                const char* ext = types.GetTypeName(m_doc, t);
                snprintf(name, sizeof name, "#%lu%s", (unsigned long)i, ext ? ext : "");
            }
        }
        reader.Close();
    }
    record.SetName(name);
}

int CLostInodeScan::Walk(bool jfs)
{
    CDiskVolume* volume = m_doc.m_volume;
    // The folder walk leaves what it reached sorted: the rising inode numbers
    // are looked up in it by cursor, not through sets built for the scan.
    CLocationList& visited = m_doc.m_visitedFolderClusters;
    CLocationList& known = m_doc.m_knownFileClusters;
    const bool sorted = IsSortedList(visited) && IsSortedList(known);
    CLocationListWalk lists{sorted ? nullptr : &visited, sorted ? nullptr : &known, &m_doc.m_deletedFolderClusters,
                            &m_doc.m_deletedFileClusters};
    CRisingLookup visitedProbe(visited);
    CRisingLookup knownProbe(known);
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    const DWORD last = unix ? unix->GetLastInode(*volume) : 0;
    // A group size of 0 steps one inode at a time.
    const DWORD group = jfs ? volume->m_unixInfo->jfs.inodesPerGroup : 0;
    // The table's blocks are read a stretch at a time and kept for the
    // inodes that follow.
    InodeBlockWindow window;
    InodeBlockWindow::Use useWindow(window);
    CUnixInode inode;
    CFileRecord record;
    // The inodes ext2 keeps below its first ordinary one (the journal, the
    // resize inode ...) belong to the file system, never to a lost file.
    const ULONGLONG reservedEnd = volume->m_fsCode == UNIX_FS_EXT2 ? volume->m_unixInfo->ext2.firstInode : 0;
    for (ULONGLONG i = jfs ? 16 : 3; i <= last; ++i) {
        if (i < reservedEnd || visitedProbe.Contains(i) || knownProbe.Contains(i))
            continue;
        inode = CUnixInode();
        record = CFileRecord();
        inode.number = (DWORD)i;
        inode.info = volume->m_unixInfo.get();
        if (volume->LoadInode(&inode, 0)) {
            ++m_loaded;
            if (jfs && inode.jfs.word0 == 0) {
                if (group > 1) {
                    const ULONGLONG r = i % group;
                    i += r != 0 ? group - r - 1 : group - 1;
                }
            } else if (Classify(inode, (DWORD)i, record)) {
                if (jfs || record.m_kind == RECORD_KIND_FOLDER) {
                    char name[32];
                    if (jfs)
                        snprintf(name, sizeof name, "#%d", (int)i);
                    else
                        snprintf(name, sizeof name, "#%lu", (unsigned long)i);
                    record.SetName(name);
                } else {
                    NameFile(record, (DWORD)i);
                }
                if (record.m_kind == RECORD_KIND_FOLDER) {
                    m_doc.m_deletedFolders.Add(record);
                    m_doc.m_deletedFolderClusters.Add(i);
                    ++m_folders;
                } else {
                    m_doc.m_deletedFiles.Add(record);
                    m_doc.m_deletedFileClusters.Add(i);
                    ++m_files;
                }
                m_host.ShowCounts(m_folders, m_files);
            }
        } else if (volume->m_status != VOLUME_OK) {
            return IDCANCEL;
        }
        if (last > 2)
            m_host.ShowPosition((std::min<ULONGLONG>(i, last) - 2) * 100 / (last - 2));
        m_host.Pump();
        if (m_host.IsCancelRequested())
            return IDCANCEL;
    }
    return IDOK;
}
