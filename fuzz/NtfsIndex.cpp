// A folder's MFT record and its index records: the input's first 1,024 bytes
// are the record (sector 0 of a small volume), the rest the index records of
// its $I30 allocation, 4,096 bytes each from cluster 1 on (the allocation's
// runs are pointed there). The record is parsed, every index record has its
// update sequence checked, and the folder's index is walked, stepped through
// by position and searched by name.
#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/NtfsInode.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const size_t RECORD_BYTES = 1024;
const size_t INDEX_BYTES = 4096;
const size_t MAX_INDEX_RECORDS = 16;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < RECORD_BYTES)
        return 0;
    size_t records = std::min((size - RECORD_BYTES) / INDEX_BYTES, MAX_INDEX_RECORDS);

    TestEngine engine;
    CMemoryVolume volume(&engine, 8 * (1 + MAX_INDEX_RECORDS));
    std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
    std::memcpy(volume.m_data.data(), data, RECORD_BYTES);
    std::memcpy(volume.m_data.data() + INDEX_BYTES, data + RECORD_BYTES, records * INDEX_BYTES);
    volume.m_fsCode = FS_NTFS;
    volume.m_sectorsPerCluster = 8;
    volume.m_clusterSize = 4096;
    volume.m_ntfsRecordBytes = RECORD_BYTES;
    volume.m_ntfsRecordSectors = 2;
    volume.m_ntfsIndexRecordBytes = INDEX_BYTES;
    // The record's own runs point anywhere on the original volume; they are
    // accepted while it loads, then pointed at the index records here.
    volume.m_clusterCount = 1 << 24;
    volume.m_firstRecords.assign(10 * RECORD_BYTES, 0);

    std::vector<BYTE> buffer(INDEX_BYTES);
    for (size_t i = 0; i < records; ++i) {
        std::memcpy(buffer.data(), data + RECORD_BYTES + i * INDEX_BYTES, INDEX_BYTES);
        volume.ApplyIndexUpdateSequence(buffer.data());
    }

    CNtfsInode inode;
    if (!inode.LoadAtSector(&volume, 0))
        return 0;
    if (CNtfsAttribute* allocation = inode.FindAttribute(NTFS_ATTR_INDEX_ALLOCATION, "$I30")) {
        if (!allocation->IsResident()) {
            allocation->m_runs.clear();
            allocation->m_runTotal = 0;
            allocation->m_cursorIndex = 0;
            allocation->m_cursorVcn = 0;
            if (records)
                AddNtfsRun(*allocation, 0, 1, (DWORD)records);
        }
    }
    volume.m_clusterCount = 1 + records; // reads past the index records fail
    std::vector<BYTE> entry(4096);
    if (inode.BeginIndexWalk()) {
        for (int i = 0; i < 20000 && inode.NextIndexEntry(entry.data(), (DWORD)entry.size()); ++i) {
        }
        ULONGLONG position = 0;
        for (int i = 0; i < 500 && inode.GetIndexEntryAtPosition(position, entry.data(), (DWORD)entry.size()); ++i) {
        }
        inode.FindIndexEntryByName("f0100.txt", 9, entry.data(), (DWORD)entry.size());
        inode.FindIndexEntryByName("zzzz", 4, entry.data(), (DWORD)entry.size());
    }
    return 0;
}
