/*
 * Builds the partition map of one logical volume and translates sectors through it.
 * ReadHpuxLvmRecord goes from the LVM record to the volume list for the partition count, then
 * through the extent map, where an entry's index is the physical partition and its content names
 * the logical one. The relation is stored the other way round, so that MapSector needs a single
 * index. m_logicalVolume is set last, and MapSector refuses a map without it.
 */
#include "core/HpuxLvm.h"

#include "core/ByteSwap.h"
#include "core/DiskVolume.h"

#include <cstring>
#include <utility>

namespace {
const ULONGLONG kRecordSector = 16;
const size_t kSector = 512;
const int kEntriesPerSector = 128;
const int kFirstSectorSlot = 4; // the 16-byte header takes slots 0 to 3

// Holds one sector at a time: each Read overwrites the one before, so values must be taken out
// first.
struct Reader {
    CDiskVolume& volume;
    bool swap;
    std::vector<BYTE> buffer;

    bool Read(ULONGLONG sector)
    {
        return volume.ReadSectors(buffer.data(), sector, 1) == 1;
    }
    DWORD U32(size_t offset) const
    {
        DWORD v = (DWORD)buffer[offset] | (DWORD)buffer[offset + 1] << 8 | (DWORD)buffer[offset + 2] << 16 |
                  (DWORD)buffer[offset + 3] << 24;
        return swap ? ByteSwap32(v) : v;
    }
    WORD U16(size_t offset) const
    {
        WORD v = (WORD)(buffer[offset] | buffer[offset + 1] << 8);
        return swap ? ByteSwap16(v) : v;
    }
};
}

namespace {
void Swap32At(BYTE* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}
void Swap16At(BYTE* p)
{
    std::swap(p[0], p[1]);
}
}

void SwapLvmRecord(DWORD flags, BYTE* record)
{
    if (!(flags & 1))
        return;
    for (size_t offset : {24, 36, 48, 72, 80})
        Swap32At(record + offset);
}

void SwapLvmMapHeader(DWORD flags, BYTE* sector)
{
    if (flags & 1)
        Swap16At(sector + 8);
}

void SwapLvmMapEntry(DWORD flags, BYTE* entry)
{
    if (!(flags & 1))
        return;
    Swap16At(entry);
    Swap16At(entry + 2);
}

WORD SwapU16If(DWORD flags, WORD value)
{
    return (flags & 1) ? ByteSwap16(value) : value;
}

void CHpuxLvmMap::Release()
{
    m_lpMap.clear();
    m_lpCount = 0;
    m_logicalVolume = 0;
}

bool CHpuxLvmMap::MapSector(ULONGLONG sector, ULONGLONG& diskSector) const
{
    if (!m_logicalVolume || m_lpSectors == 0)
        return false;
    ULONGLONG lp = sector / m_lpSectors;
    if (lp >= m_lpMap.size() || m_lpMap[lp].copies[0].member == 0)
        return false;
    // With partitions of 8 sectors from sector 200, sector 11 is sector 3 of logical partition 1;
    // if physical partition 5 holds it, the result is 200 + 40 + 3 = 243.
    diskSector = m_lvDataStart + (ULONGLONG)m_lpMap[lp].copies[0].physicalPartition * m_lpSectors + sector % m_lpSectors;
    return true;
}

int ReadHpuxLvmRecord(CDiskVolume& volume, WORD lvNumber, DWORD byteOrderFlags, CHpuxLvmMap& map)
{
    map.Release();
    map.m_lvDataStart = map.m_lpSectors = 0;
    // The logical volume list is one 512-byte sector of 16-byte entries.
    if (lvNumber == 0 || lvNumber > HPUX_MAX_LOGICAL_VOLUMES || volume.m_sectorSize != kSector)
        return 0;
    Reader r{volume, (byteOrderFlags & 1) != 0, std::vector<BYTE>(kSector)};
    if (!r.Read(kRecordSector) || memcmp(r.buffer.data(), "LVMREC01", 8) != 0)
        return 0;
    // This field and the next two count in pairs of sectors: a stored 100 means 200 sectors.
    ULONGLONG area = (ULONGLONG)r.U32(0x30) * 2;
    map.m_lvDataStart = (ULONGLONG)r.U32(0x48) * 2;
    map.m_lpSectors = (ULONGLONG)r.U32(0x50) * 2;
    if (map.m_lpSectors == 0)
        return 0;

    if (!r.Read(area + 2))
        return 0;
    // Entry 32, the highest accepted, starts at byte 496, so the one sector already read is
    // enough.
    map.m_lpCount = r.U16((size_t)(lvNumber - 1) * 16);
    map.m_lpMap.assign(map.m_lpCount, LpMapEntry());

    ULONGLONG sector = area + 10;
    if (!r.Read(sector)) {
        map.Release();
        return 0;
    }
    // Taken out now, because later map sectors replace the buffer.
    const int entries = r.U16(8);
    int slot = kFirstSectorSlot;
    for (int j = 0; j < entries; ++j) {
        if (slot == kEntriesPerSector) {
            if (!r.Read(++sector)) {
                map.Release();
                return 0;
            }
            slot = 0;
        }
        WORD lv = r.U16((size_t)slot * 4);
        WORD lp = r.U16((size_t)slot * 4 + 2);
        ++slot;
        // Entries of other volumes are skipped but still advance j, which numbers the physical
        // partitions.
        if (lv != lvNumber)
            continue;
        if (lp >= map.m_lpCount) {
            map.Release();
            return 0;
        }
        // If two entries name the same logical partition, the later one stays.
        map.m_lpMap[lp].copies[0] = LpMapCopy{1, lp, (DWORD)j};
    }
    map.m_logicalVolume = 1;
    return 1;
}
