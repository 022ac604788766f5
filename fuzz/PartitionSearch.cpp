// The lost-partition search over a memory disk of 4,096 sectors (4 heads of
// 16 sectors, cylinders of 64) whose first bytes the input supplies; the rest
// reads as zeros. The search runs twice: after a walk that finished the
// second adds nothing; every entry lies on the disk, once, in order.
#include "fuzz/InputVolume.h"

#include "core/PartitionList.h"
#include "unixfs/PartitionSearch.h"

#include <cstdint>

namespace {
const ULONGLONG kSectors = 4096;
const size_t kMaxInput = kSectors * 512;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInputVolume volume(data, size < kMaxInput ? size : kMaxInput);
    volume.m_sourceKind = SOURCE_PHYSICAL;
    volume.m_totalSectors = volume.m_deviceSectors = kSectors;
    volume.m_sourceBytes = kSectors * 512;
    volume.m_heads = 4;
    volume.m_sectorsPerTrack = 16;
    CPartitionList list;
    LabelScanResult result;
    SearchDrivePartitions(volume, list, nullptr, &result);
    if (SearchDrivePartitions(volume, list, nullptr) != 0 && result == LABEL_SCAN_FINISHED)
        __builtin_trap();
    int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        const CPartitionEntry& e = list.GetAt(i);
        if (e.m_startSector >= kSectors || e.m_sectorCount == 0)
            __builtin_trap();
        if (i > 0 && list.GetAt(i - 1).m_startSector >= e.m_startSector)
            __builtin_trap();
    }
    return 0;
}
