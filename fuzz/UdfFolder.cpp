// The UDF folder reader and the entry reader's UDF route over an input taken
// as the bytes of a volume of 2,048-byte sectors (sectors past the input
// read as zeros). A volume with an anchor is walked from its root; any other
// input is taken as a partition starting at sector 0 and walked from every
// file entry among its first sectors. Every file found is read through its
// allocation descriptors.
#include "core/DiskVolume.h"
#include "fuzz/InputVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/UdfFolderReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {
const size_t SECTOR = 2048;
const size_t MAX_FOLDERS = 500;
const size_t MAX_FILES = 2000;
const size_t READ_BYTES = 256 * 1024;
const size_t ENTRY_SEARCH = 64;


void ReadFile(CDiskVolume& volume, const CFileRecord& record, std::vector<BYTE>& buffer)
{
    CEntryReader reader(&volume);
    if (!reader.Open(&record, 0, TRUE))
        return;
    reader.ReadAt(buffer.data(), 0, buffer.size());
    reader.ReadAt(buffer.data(), 3, 100);
    reader.Close();
}

void Walk(CDiskVolume& volume, std::vector<ULONGLONG> pending)
{
    CUdfFolderReader reader;
    reader.Bind(&volume);
    std::unordered_set<ULONGLONG> seen(pending.begin(), pending.end());
    std::vector<BYTE> buffer(READ_BYTES);
    size_t files = 0;
    CFileRecord record;
    while (!pending.empty() && seen.size() < MAX_FOLDERS) {
        ULONGLONG folder = pending.back();
        pending.pop_back();
        if (!reader.OpenFolder(folder))
            continue;
        while (reader.ReadEntry(record)) {
            if (record.IsDirectory()) {
                if (record.m_location != 0 && seen.insert(record.m_location).second)
                    pending.push_back(record.m_location);
            } else if (files++ < MAX_FILES) {
                ReadFile(volume, record, buffer);
            }
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 256)
        return 0;
    CInputVolume v(data, size);
    v.m_sectorSize = SECTOR;
    v.m_sectorsPerCluster = 1;
    v.m_clusterSize = SECTOR;
    v.m_totalSectors = v.m_deviceSectors = (ULONGLONG)1 << 32;
    if (v.ReadUdfDescriptors(FALSE)) {
        Walk(v, {v.m_rootLocation});
        return 0;
    }
    // A bare partition at sector 0.
    memset(v.m_udfPartition, 0, sizeof v.m_udfPartition);
    v.m_fsCode = FS_UDF;
    std::vector<ULONGLONG> entries;
    for (size_t s = 0; s < ENTRY_SEARCH && s * SECTOR + 2 <= size; ++s) {
        WORD tag = GetLe16(data + s * SECTOR);
        if (tag == UDF_TAG_FILE_ENTRY || tag == UDF_TAG_EXTENDED_FILE_ENTRY)
            entries.push_back(s);
    }
    if (!entries.empty())
        Walk(v, entries);
    return 0;
}
