#include "core/VolumeCollector.h"

#include "platform/win32/StringTable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
const UINT IDS_HARD_DISK = 51294;

// One partition of this disk in the dynamic-disk database.
struct LdmDiskPartition {
    std::string name;
    ULONGLONG start = 0; // logical disk start + partition start
    ULONGLONG size = 0;
};

// Stand-in until the dynamic-disk database parser exists: no database is
// found (the PRIVHEAD read fails), so no dynamic partitions are listed.
// Call point: PRIVHEAD, VMDB and VBLK reads, then this disk's partition records.
bool ReadLdmDiskPartitions(CDiskSectorReader&, std::vector<LdmDiskPartition>&)
{
    return false;
}

std::string HardDiskName(int diskNumber)
{
    std::string label = LoadStringText(IDS_HARD_DISK);
    size_t at = label.find("%d");
    if (at != std::string::npos)
        label.replace(at, 2, std::to_string(diskNumber + 1));
    return label;
}
}

bool VolumeCollector::ScanLdmDisk(int diskNumber, CDiskSectorReader* reader)
{
    m_reader = reader;
    if (!reader)
        return false;
    char device[40];
    snprintf(device, sizeof device, "\\\\.\\PHYSICALDRIVE%d", diskNumber);
    if (!AddVolume(0, device, HardDiskName(diskNumber).c_str(), 2, 0, reader->GetTotalSectors(), 3, 0))
        return false;
    std::vector<LdmDiskPartition> partitions;
    if (!ReadLdmDiskPartitions(*reader, partitions))
        return false;
    for (const LdmDiskPartition& p : partitions) {
        char display[160];
        snprintf(display, sizeof display, "%s [%d]", p.name.c_str(), diskNumber + 1);
        if (!AddVolume(1, device, display, 2, p.start, p.size, 3, 0))
            return false;
    }
    return true;
}
