// The ISO 9660 folder reader over an input taken as the sectors of a disc
// from sector 16 on (the descriptors first; sectors before 16 and past the
// input read as zeros): the descriptors are read as the volume reads them,
// then every folder reachable from the root is listed.
#include "core/DiskVolume.h"
#include "engine/FileRecord.h"
#include "engine/IsoFolderReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {
const ULONGLONG FIRST_SECTOR = 16;
const size_t MAX_FOLDERS = 2000;

class CInputVolume : public CDiskVolume {
public:
    CInputVolume(const uint8_t* data, size_t size) : CDiskVolume(nullptr), m_bytes(data, data + size)
    {
        m_sourceKind = SOURCE_LOGICAL;
        m_handle = (HANDLE)(intptr_t)0x100;
        m_skipAllBadSectors = 1;
    }
    BOOL OpenCdDrive(const char*) override { return FALSE; }
    int LocateCdDevice(char, WORD, int&) override { return 0; }
    BOOL LockVolume(BOOL) override { return TRUE; }
    BOOL UnlockVolume() override { return TRUE; }
    BOOL LockIfWin9x(BOOL) override { return TRUE; }
    BOOL UnlockIfWin9x() override { return TRUE; }
    BOOL LockIfNT(BOOL) override { return TRUE; }
    BOOL UnlockIfNT() override { return TRUE; }
    int CountPhysicalDrives() override { return 0; }
    BOOL OpenLogicalDrive(const char*) override { return FALSE; }
    BOOL OpenPhysicalDrive(const char*) override { return FALSE; }
    BOOL Close() override { return TRUE; }
    BOOL FlushVolume() override { return TRUE; }
    int ReadRaw(BYTE* buffer, ULONGLONG s, int n) override
    {
        size_t ss = m_sectorSize;
        for (int i = 0; i < n; ++i) {
            BYTE* out = buffer + (size_t)i * ss;
            memset(out, 0, ss);
            ULONGLONG sector = s + (ULONGLONG)i;
            if (sector < FIRST_SECTOR)
                continue;
            ULONGLONG at = (sector - FIRST_SECTOR) * ss;
            if (at < m_bytes.size())
                memcpy(out, &m_bytes[at], std::min<size_t>(ss, m_bytes.size() - at));
        }
        m_status = VOLUME_OK;
        return n;
    }
    int WriteRaw(const BYTE*, ULONGLONG, int) override { return 0; }
    int ReadPhysical(BYTE*, ULONGLONG, int) override { return 0; }
    int WritePhysical(const BYTE*, ULONGLONG, int) override { return 0; }

    std::vector<BYTE> m_bytes;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2048)
        return 0;
    CInputVolume v(data, size);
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
