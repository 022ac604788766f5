/*
 * Lists the disk itself and then the partitions from its dynamic-disk database. The first row that
 * AddVolume refuses ends the scan.
 */
#include "core/VolumeCollector.h"

#include "core/LdmDatabase.h"

#include "platform/win32/StringTable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
const UINT IDS_HARD_DISK = 51294;

std::string HardDiskName(int diskNumber)
{
    std::string label = LoadStringText(IDS_HARD_DISK);
    size_t at = label.find("%d");
    // The shown number is one higher than the device number, so PHYSICALDRIVE0 reads as 1; a text
    // without "%d" stays as loaded.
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
    CLdmDiskReader ldm(*reader);
    // False here still leaves the disk's own row in the list.
    if (!ReadLdmPartitions(ldm, partitions))
        return false;
    for (const LdmDiskPartition& p : partitions) {
        char display[160];
        snprintf(display, sizeof display, "%s [%d]", p.m_name, diskNumber + 1);
        if (!AddVolume(1, device, display, 2, p.m_startSector, p.m_sectorCount, 3, 0))
            return false;
    }
    return true;
}
