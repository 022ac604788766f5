// Logical volumes: sector s of the volume lies in logical partition
// s / m_lpSectors, whose first copy names the member disk and the physical
// partition that holds it.
#include "core/DiskVolume.h"

#include "core/DiskVolumeFields.h"
#include "core/HpuxLvm.h"

#include <algorithm>
#include <cstring>

namespace {
// The first copy of map entry j: member number (from 1; 0 none) and partition.
bool FirstCopy(const std::vector<BYTE>& map, DWORD j, WORD& member, DWORD& partition)
{
    size_t at = (size_t)j * BACKUP_LP_ENTRY_SIZE;
    if (at + BACKUP_LP_ENTRY_SIZE > map.size())
        return false;
    member = GetLe16(&map[at]);
    partition = GetLe32(&map[at + 6]);
    return member != 0;
}
}

void CDiskVolume::SetLogicalVolumeMap(const CHpuxLvmMap& map)
{
    m_lvDataStart = map.m_lvDataStart;
    m_lpSectors = map.m_lpSectors;
    m_lpShift = 0;
    while (m_lpShift < 63 && (1ull << m_lpShift) < m_lpSectors)
        ++m_lpShift;
    m_lpCount = (DWORD)map.m_lpMap.size();
    m_lpMap.assign((size_t)m_lpCount * BACKUP_LP_ENTRY_SIZE, 0);
    for (DWORD j = 0; j < m_lpCount; ++j)
        for (int c = 0; c < 3; ++c) {
            BYTE* p = &m_lpMap[(size_t)j * BACKUP_LP_ENTRY_SIZE + c * 10];
            PutLe16(p, map.m_lpMap[j].copies[c].member);
            PutLe32(p + 2, map.m_lpMap[j].copies[c].logicalPartition);
            PutLe32(p + 6, map.m_lpMap[j].copies[c].physicalPartition);
        }
    m_logicalVolume = map.m_logicalVolume && m_lpSectors != 0 && m_lpCount != 0 ? 1 : 0;
}

ULONGLONG CDiskVolume::MapLogicalSector(ULONGLONG s) const
{
    if (m_lpSectors == 0)
        return 0;
    WORD member = 0;
    DWORD partition = 0;
    FirstCopy(m_lpMap, (DWORD)std::min<ULONGLONG>(s / m_lpSectors, 0xFFFFFFFFull), member, partition);
    return (ULONGLONG)partition * m_lpSectors + m_lvDataStart + s % m_lpSectors;
}

int CDiskVolume::ReadLogicalVolumeSectors(BYTE* buffer, ULONGLONG s, int n)
{
    if (m_lpSectors == 0 || n <= 0)
        return 0;
    ULONGLONG j = s / m_lpSectors;
    WORD member = 0;
    DWORD partition = 0;
    if (j >= m_lpCount || !FirstCopy(m_lpMap, (DWORD)j, member, partition)) {
        memset(buffer, 0, m_sectorSize);
        m_status = VOLUME_FAILED;
        return 0;
    }
    // Pieces end at the logical partitions' ends; a short piece ends the request.
    int done = 0;
    ULONGLONG offset = s % m_lpSectors;
    while (done < n) {
        if (j >= m_lpCount || !FirstCopy(m_lpMap, (DWORD)j, member, partition))
            break;
        int piece = (int)std::min<ULONGLONG>((ULONGLONG)(n - done), m_lpSectors - offset);
        ULONGLONG at = (ULONGLONG)partition * m_lpSectors + m_lvDataStart + offset;
        int got = ReadMemberSectors(member, buffer + (size_t)done * m_sectorSize, at, piece);
        done += got > 0 ? got : 0;
        if (got != piece)
            break;
        ++j;
        offset = 0;
    }
    return done;
}
