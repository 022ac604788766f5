// The ISO 9660 folder reader over an input taken as the sectors of a disc
// from sector 16 on (the descriptors first; sectors before 16 and past the
// input read as zeros): the descriptors are read as the volume reads them,
// then every folder reachable from the root is listed.
#include "core/DiskVolume.h"
#include "fuzz/InputVolume.h"
#include "engine/FileRecord.h"
#include "engine/IsoFolderReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {
const ULONGLONG FIRST_SECTOR = 16;
const size_t MAX_FOLDERS = 2000;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2048)
        return 0;
    CInputVolume v(data, size, FIRST_SECTOR);
    v.m_sectorSize = 2048;
    std::vector<BYTE> buffer(2048);
    if (!v.ReadIso9660Descriptors(buffer.data()) || !v.ApplyIso9660Geometry())
        return 0;
    // Sectors past the input are zeros: the walk need not go beyond them.
    ULONGLONG sectors = FIRST_SECTOR + size / v.m_sectorSize + 1;
    v.m_clusterCount = std::min<ULONGLONG>(v.m_clusterCount, sectors);
    CIsoFolderReader reader;
    reader.Bind(&v);
    std::vector<DWORD> pending{0};
    std::unordered_set<DWORD> seen{0, v.m_rootLocation};
    CFileRecord record;
    while (!pending.empty() && seen.size() < MAX_FOLDERS) {
        DWORD folder = pending.back();
        pending.pop_back();
        if (!reader.Open(folder))
            continue;
        while (reader.ReadEntry(record)) {
            if (record.IsDirectory() && seen.insert((DWORD)record.m_location).second)
                pending.push_back((DWORD)record.m_location);
        }
    }
    return 0;
}
