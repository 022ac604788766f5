#include "unixfs/PartitionSearch.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/PartitionList.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool IsPowerOfTwo(DWORD value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// Percentage of the drive done, without overflow for any 64-bit position.
int PercentDone(ULONGLONG s, ULONGLONG total)
{
    if (total == 0)
        return 100;
    return (int)((unsigned __int128)s * 100 / total);
}

} // namespace

BOOL DetectPartitionAt(CDiskVolume& volume, ULONGLONG s, const BYTE* b, CPartitionEntry& entry)
{
    // CD and UDF descriptors are no partitions of a hard disk; their test
    // would read descriptors of its own.
    if (memcmp(b + 1, "CD001", 5) == 0 || memcmp(b + 1, "BEA01", 5) == 0)
        return FALSE;
    CPartitionEntry found;
    found.m_startSector = s;
    if (!volume.DetectVolumeType(b, found))
        return FALSE;
    if (found.m_fsCode != FS_FAT && found.m_fsCode != FS_FAT32 && found.m_fsCode != FS_NTFS)
        return FALSE;
    // The geometry is checked before anything is taken from it: the volume's
    // own sector size (so counts are drive sectors) and a power-of-two cluster.
    if (GetLe16(b + 11) != volume.m_sectorSize || !IsPowerOfTwo(b[13]))
        return FALSE;
    if (found.m_fsCode == FS_NTFS) {
        ULONGLONG sectors = GetLe64(b + 40);
        if (sectors == 0 || sectors == ~0ull)
            return FALSE;
        // The volume's count leaves out the backup boot sector at the partition's end.
        found.m_sectorCount = sectors + 1;
    } else if (GetLe16(b + 14) == 0 || b[16] == 0) {
        return FALSE; // no reserved sector or no FAT
    }
    if (found.m_sectorCount == 0)
        return FALSE;
    found.m_startSector = s;
    entry.CopyFrom(found);
    return TRUE;
}

int SearchDrivePartitions(CDiskVolume& volume, CPartitionList& list, IPartitionSearchSteps* steps)
{
    const ULONGLONG total = volume.GetTotalSectors();
    const ULONGLONG track = volume.m_sectorsPerTrack;
    const ULONGLONG step = track * volume.m_heads;
    std::vector<BYTE> buffer(std::max<size_t>(volume.m_sectorSize, 4096) + 16);
    int added = 0;
    auto test = [&](ULONGLONG s) {
        if (list.ContainsStart(s))
            return;
        // An unreadable sector has been through the volume's bad-sector
        // handling already: the position is passed over.
        if (volume.ReadSectors(buffer.data(), s, 1) != 1)
            return;
        CPartitionEntry entry;
        if (DetectPartitionAt(volume, s, buffer.data(), entry) && list.InsertSorted(entry))
            ++added;
    };
    for (ULONGLONG s = 0; s < total; s += step) {
        test(s);
        if (track && s + track < total)
            test(s + track);
        if (steps && steps->AfterCylinder(PercentDone(s, total)))
            break;
        // Without a geometry only the drive's start is examined.
        if (step == 0 || s + step < s)
            break;
    }
    return added;
}
