#include "unixfs/PartitionSearch.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/PartitionList.h"
#include "platform/win32/CodePage.h"
#include "unixfs/UnixLabelScanner.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsPowerOfTwo(DWORD value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// The name of an NTFS volume whose boot sector b lies at s: the
// $VOLUME_NAME of MFT record 3 ($Volume); empty when it cannot be read.
std::string ReadNtfsVolumeName(CDiskVolume& volume, ULONGLONG s, const BYTE* b)
{
    const DWORD ss = volume.m_sectorSize;
    const signed char perRecord = (signed char)b[64];
    const ULONGLONG bytes = perRecord > 0 ? (ULONGLONG)perRecord * b[13] * ss
                                          : perRecord >= -12 && perRecord <= -9 ? 1ull << -perRecord : 0;
    const ULONGLONG lcn = GetLe64(b + 48);
    if (bytes < 512 || bytes > 4096 || ss == 0 || bytes % ss != 0 || lcn >= (1ull << 40))
        return "";
    const int sectors = (int)(bytes / ss);
    std::vector<BYTE> r(bytes);
    if (volume.ReadSectors(r.data(), s + lcn * b[13] + 3ull * sectors, sectors) != sectors ||
        memcmp(r.data(), "FILE", 4) != 0)
        return "";
    // The update sequence: the last two bytes of every sector come back from the array.
    const DWORD usa = GetLe16(r.data() + 4), count = GetLe16(r.data() + 6);
    if (count != bytes / 512 + 1 || usa + 2ull * count > bytes)
        return "";
    for (DWORD i = 1; i < count; ++i) {
        BYTE* end = r.data() + 512 * i - 2;
        if (memcmp(end, r.data() + usa, 2) != 0)
            return "";
        memcpy(end, r.data() + usa + 2 * i, 2);
    }
    for (DWORD at = GetLe16(r.data() + 20); at + 24 <= bytes;) {
        DWORD type = GetLe32(r.data() + at), length = GetLe32(r.data() + at + 4);
        if (type == 0xFFFFFFFF || length < 24 || length > bytes - at)
            break;
        if (type == 0x60 && r[at + 8] == 0) {
            DWORD size = GetLe32(r.data() + at + 16), offset = GetLe16(r.data() + at + 20);
            if (offset > length || size > length - offset || size % 2)
                return "";
            std::u16string name;
            for (DWORD i = 0; i < size; i += 2)
                name += (char16_t)GetLe16(r.data() + at + offset + i);
            return WideToAnsiString(name);
        }
        at += length;
    }
    return "";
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
        std::string name = ReadNtfsVolumeName(volume, s, b);
        if (!name.empty())
            found.SetLabel(name.c_str());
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
