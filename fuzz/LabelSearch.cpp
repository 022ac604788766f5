// The disk-label search over a memory disk of 65,536 sectors (255 heads of
// 63 sectors) whose first bytes the input supplies: the headless first-sector
// examination, the whole walk, each foreign parser at the starts the input's
// MBR names, and the AIX logical-volume map of volumes 1 to 3. Every entry
// lies on the disk, the list stays sorted, every map stays within its count.
#include "fuzz/InputVolume.h"

#include "core/DiskVolumeFields.h"
#include "core/HpuxLvm.h"
#include "core/PartitionList.h"
#include "unixfs/AixLvm.h"
#include "unixfs/UnixLabelScanner.h"

#include <cstdint>

namespace {
const ULONGLONG kSectors = 65536;
const size_t kMaxInput = 1024 * 512;

void CheckList(const CPartitionList& list)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CPartitionEntry& e = list.GetAt(i);
        if (e.m_startSector >= kSectors)
            __builtin_trap();
        if (i > 0 && list.GetAt(i - 1).m_startSector >= e.m_startSector)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInputVolume volume(data, size < kMaxInput ? size : kMaxInput);
    volume.m_sourceKind = SOURCE_PHYSICAL;
    volume.m_totalSectors = volume.m_deviceSectors = kSectors;
    volume.m_sourceBytes = kSectors * 512;
    volume.m_heads = 255;
    volume.m_sectorsPerTrack = 63;
    {
        CPartitionList list;
        CUnixLabelScanner twin(&volume, &list);
        twin.m_listUnrecognised = false;
        twin.Scan();
        CheckList(list);
    }
    {
        CPartitionList list;
        CUnixLabelScanner dialog(&volume, &list);
        dialog.ScanDrive(nullptr);
        CheckList(list);
    }
    BYTE mbr[512] = {};
    if (volume.ReadSectors(mbr, 0, 1) == 1) {
        CPartitionList list;
        CUnixLabelScanner parsers(&volume, &list);
        for (int i = 0; i < 4; ++i) {
            ULONGLONG b = GetLe32(mbr + 446 + 16 * i + 8);
            parsers.ParseSolarisVtoc(b);
            parsers.ParseBsdSlice(b, mbr[446 + 16 * i + 4]);
            parsers.ParseUnixwareSlice(b);
            parsers.WalkExtendedPartition(b);
            parsers.WalkDynamicPartition(b);
        }
        parsers.ParseAixLvm();
        parsers.ParseHpuxLvm();
        CheckList(list);
    }
    for (WORD lv = 1; lv <= 3; ++lv) {
        CHpuxLvmMap map;
        if (ReadAixLvm(volume, lv, map) == 1) {
            if (map.m_lpMap.size() != map.m_lpCount)
                __builtin_trap();
            for (const LpMapEntry& e : map.m_lpMap)
                if (e.copies[0].member && e.copies[0].logicalPartition >= map.m_lpCount)
                    __builtin_trap();
        }
    }
    return 0;
}
