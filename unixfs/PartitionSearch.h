// The search for lost volumes on an opened physical drive or disk image:
// one cylinder (heads x sectors per track) at a time, the boot-sector test at
// each cylinder start s and at s + sectors per track, a partition entry for
// every FAT12/16/32 or NTFS boot sector found there. Window-free: the page's
// bar, animation, pump and stop flag stand behind the steps.
#pragma once

#include "platform/win32/Win32Types.h"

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
// be read); steps may be null.
int SearchDrivePartitions(CDiskVolume& volume, CPartitionList& list, IPartitionSearchSteps* steps);

// The boot-sector test at sector s: TRUE with entry filled (start s, the
// volume's sector count, file-system code, name and label) for a FAT or NTFS
// boot sector whose geometry is sound.
BOOL DetectPartitionAt(CDiskVolume& volume, ULONGLONG s, const BYTE* sector, CPartitionEntry& entry);
