#include "unixfs/PartitionSearch.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/PartitionList.h"
#include "unixfs/UnixLabelScanner.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool IsPowerOfTwo(DWORD value)
{
    return value != 0 && (value & (value - 1)) == 0;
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

int SearchDrivePartitions(CDiskVolume& volume, CPartitionList& list, IPartitionSearchSteps* steps,
                          LabelScanResult* result)
{
    class Steps : public ILabelScanSteps {
    public:
        explicit Steps(IPartitionSearchSteps* page) : m_page(page) {}
        bool AfterCylinder(int percent, int) override { return m_page && m_page->AfterCylinder(percent); }

    private:
        IPartitionSearchSteps* m_page;
    } pageSteps(steps);
    const int before = list.GetCount();
    CUnixLabelScanner scanner(&volume, &list);
    scanner.m_listUnrecognised = true;
    scanner.m_tableFailureStops = true;
    scanner.m_passOverUnreadable = true;
    LabelScanResult ended = scanner.ScanDrive(&pageSteps);
    if (result)
        *result = ended;
    return list.GetCount() - before;
}
