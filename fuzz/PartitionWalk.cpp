// The partition walk over a sparse disk: the input is the disk's total
// sector count (64-bit little-endian, capped) followed by records of a
// 64-bit sector number and that sector's 512 bytes; other sectors read as
// zeros. The walk runs twice (the second adds nothing) and the disk scan once.
#include "core/VolumeCollector.h"
#include "core/DiskVolumeFields.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {
const ULONGLONG MAX_TOTAL_SECTORS = 1ull << 40;
const size_t RECORD_SIZE = 8 + 512;

class CSparseDisk : public CDiskSectorReader {
public:
    CSparseDisk(const uint8_t* data, size_t size)
    {
        if (size >= 8)
            m_total = std::min<ULONGLONG>(GetLe64(data), MAX_TOTAL_SECTORS);
        for (size_t at = 8; at + RECORD_SIZE <= size; at += RECORD_SIZE)
            m_sectors[GetLe64(data + at)].assign(data + at + 8, data + at + RECORD_SIZE);
    }
    DWORD Read(void* buffer, ULONGLONG sector, DWORD count) override
    {
        DWORD n = 0;
        for (; n < count && sector + n < m_total; ++n) {
            BYTE* out = (BYTE*)buffer + (size_t)n * 512;
            auto it = m_sectors.find(sector + n);
            if (it == m_sectors.end())
                memset(out, 0, 512);
            else
                memcpy(out, it->second.data(), 512);
        }
        return n;
    }
    WORD GetSectorSize() const override { return 512; }
    ULONGLONG GetTotalSectors() const override { return m_total; }

private:
    ULONGLONG m_total = 0;
    std::map<ULONGLONG, std::vector<BYTE>> m_sectors;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSparseDisk disk(data, size);
    VolumeCollector collector;
    collector.WalkDisk(0, &disk);
    int first = collector.GetEntryCount();
    collector.WalkDisk(0, &disk);
    if (collector.GetEntryCount() != first)
        __builtin_trap();
    collector.ScanLdmDisk(0, &disk);
    for (int i = 0; i < collector.GetEntryCount(); ++i) {
        std::vector<BYTE> sector(512);
        CPartitionEntry entry;
        if (disk.Read(sector.data(), collector.GetEntry(i).m_startSector, 1) == 1)
            ParseBootSector(sector.data(), entry);
    }
    return 0;
}
