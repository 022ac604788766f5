// The UNIX mounts over the fuzz input taken as a volume from sector 0: the
// mount, the inode reader and locations, and a bounded walk of every folder
// reachable from the root, each file opened and read a little.
#pragma once

#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/UnixFolderReader.h"
#include "fuzz/InputVolume.h"
#include "unixfs/UnixVolume.h"

#include <unordered_set>
#include <vector>

inline int WalkUnixVolume(const uint8_t* data, size_t size, WORD preferred)
{
    const size_t MAX_FOLDERS = 200;
    const int MAX_ENTRIES = 5000;
    RegisterUnixVolumes();
    CInputVolume v(data, size);
    v.m_sectorSize = 512;
    // A medium of the input's sectors, as a drive or image tells its size.
    v.m_sourceBytes = ((ULONGLONG)size + 511) / 512 * 512;
    v.m_partition.m_fsCode = preferred;
    if (!v.MountUnixVolume())
        return 0;
    for (DWORD n = 0; n < 64; ++n) {
        CUnixInode inode;
        inode.number = n;
        inode.info = GetUnixInfo(v);
        v.LoadInode(&inode, 0);
        ULONGLONG position;
        DWORD bytes;
        v.GetInodeLocation(n, position, bytes);
    }
    std::unique_ptr<IUnixFolderReader> reader = MakeUnixFolderReader(&v);
    if (!reader)
        return 0;
    std::vector<DWORD> pending{2};
    std::unordered_set<DWORD> seen{2};
    std::vector<BYTE> piece(65536);
    CFileRecord record;
    while (!pending.empty() && seen.size() < MAX_FOLDERS) {
        DWORD folder = pending.back();
        pending.pop_back();
        if (!reader->Open(folder))
            continue;
        for (int i = 0; i < MAX_ENTRIES && reader->Next(record); ++i) {
            if (record.IsDirectory()) {
                if (seen.insert((DWORD)record.m_location).second)
                    pending.push_back((DWORD)record.m_location);
                continue;
            }
            CEntryReader file(&v);
            if (file.Open(&record, 0, TRUE))
                file.Read(piece.data(), piece.size());
        }
    }
    return 0;
}
