// The FAT folder reader over an input taken as the bytes of a FAT volume
// (sectors past the input read as zeros): every folder reachable from the
// root is listed, with and without the FAT for chains.
#include "core/DiskVolume.h"
#include "fuzz/InputVolume.h"
#include "engine/FatFolderReader.h"
#include "engine/FileRecord.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {
// Allocation tables larger than this are not loaded (the input is small).
const ULONGLONG MAX_FAT_BYTES = 16u << 20;
const size_t MAX_FOLDERS = 2000;


void Walk(CFatFolderReader& reader)
{
    std::vector<DWORD> pending{0};
    std::unordered_set<DWORD> seen{0};
    CFileRecord record;
    while (!pending.empty() && seen.size() < MAX_FOLDERS) {
        DWORD folder = pending.back();
        pending.pop_back();
        if (!reader.Open(folder))
            continue;
        while (reader.ReadEntry(record)) {
            reader.GetPosition();
            if (record.IsDirectory() && record.m_location != 0 && seen.insert((DWORD)record.m_location).second)
                pending.push_back((DWORD)record.m_location);
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 512)
        return 0;
    CInputVolume v(data, size);
    v.m_sectorSize = 512;
    if (!v.ParseBootSector(data, TRUE) || (v.m_fsCode != FS_FAT && v.m_fsCode != FS_FAT32))
        return 0;
    if ((ULONGLONG)v.m_sectorsPerFat * v.m_sectorSize * std::max<int>(1, v.GetFatCopiesInUse()) > MAX_FAT_BYTES)
        return 0;
    if (!v.LoadAllocationTables())
        return 0;
    CFatFolderReader reader;
    reader.Bind(&v);
    for (int chainCopy : {0, -1}) {
        reader.m_chainFatCopy = chainCopy;
        reader.m_listDeleted = chainCopy == 0;
        Walk(reader);
    }
    return 0;
}
