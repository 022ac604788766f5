// The lost-drive page's search for volumes on an opened physical drive or
// disk image: the label search's cylinder walk in the page's form (boot
// sectors at cylinder, track and 1 MiB starts, partition tables and foreign
// labels at cylinder starts). Window-free: the page's bar, animation, pump
// and stop flag stand behind the steps.
#pragma once

#include "platform/win32/Win32Types.h"
#include "unixfs/UnixLabelScanner.h"

class CDiskVolume;
class CPartitionEntry;
class CPartitionList;

class IPartitionSearchSteps {
public:
    virtual ~IPartitionSearchSteps() = default;
    // After each cylinder, with s x 100 / total sectors: the page shows it,
    // steps its animation and pumps one message. True ends the search (the
    // stop flag is set); what was found stays in the list.
    virtual bool AfterCylinder(int percent) = 0;
};

// Walks the drive's sectors 0 to its sector count; entries go into list by
// start. Returns the number of entries added (0 also for a drive that cannot
// be read); steps may be null; result (when given) says how the walk ended.
int SearchDrivePartitions(CDiskVolume& volume, CPartitionList& list, IPartitionSearchSteps* steps,
                          LabelScanResult* result = nullptr);

// The boot-sector test at sector s: TRUE with entry filled (start s, the
// volume's sector count, file-system code, name and label) for a FAT or NTFS
// boot sector whose geometry is sound.
BOOL DetectPartitionAt(CDiskVolume& volume, ULONGLONG s, const BYTE* sector, CPartitionEntry& entry);
