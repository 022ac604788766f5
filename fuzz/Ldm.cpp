// Dynamic-disk database reader over a sparse disk image: the input is a
// series of sectors, each 8 bytes of big-endian sector number followed by
// 512 bytes; sectors not given read as zeros, up to 8,192 sectors.
#include "core/LdmDatabase.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace {

class CSparseDisk : public ILdmSectorReader {
public:
    CSparseDisk(const uint8_t* data, size_t size)
    {
        for (size_t pos = 0; pos + 520 <= size; pos += 520) {
            ULONGLONG sector = 0;
            for (int i = 0; i < 8; ++i)
                sector = sector << 8 | data[pos + i];
            m_sectors[sector] = data + pos + 8;
        }
    }
    DWORD GetSectorSize() override { return 512; }
    bool ReadSector(ULONGLONG sector, BYTE* buffer) override
    {
        if (sector >= 8192)
            return false;
        auto it = m_sectors.find(sector);
        if (it == m_sectors.end())
            std::memset(buffer, 0, 512);
        else
            std::memcpy(buffer, it->second, 512);
        return true;
    }

private:
    std::map<ULONGLONG, const uint8_t*> m_sectors;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSparseDisk disk(data, size);
    LdmPartitionSlot table[LDM_TABLE_SLOTS];
    ParseLdmDatabase(table, disk);
    std::vector<LdmDiskPartition> partitions;
    ReadLdmPartitions(disk, partitions);
    return 0;
}
