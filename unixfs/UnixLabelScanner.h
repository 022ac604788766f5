// The disk-label search: the volumes of a physical drive or disk image into a
// partition list. One object serves the search dialog, its headless twin and
// the lost-drive page; their differences are options. It reads PC partition
// tables (MBR, extended chains, volumes laid end to end in a dynamic-disk
// partition), boot sectors at cylinder, track and 1 MiB starts, and the
// foreign labels: BSD, Sun, AIX and HP-UX volume groups, Solaris x86 and
// UnixWare VTOCs and SCO division tables.
#pragma once

#include "platform/win32/Win32Types.h"

#include <unordered_set>

class CDiskVolume;
class CPartitionEntry;
class CPartitionList;

// What the cylinder walk does between cylinders: the dialog shows the count
// and the bar, the page its bar and animation; both pump one message.
class ILabelScanSteps {
public:
    virtual ~ILabelScanSteps() = default;
    // True stops the walk after this cylinder (Cancel); what was found stays.
    virtual bool AfterCylinder(int percent, int found) = 0;
};

enum LabelScanResult {
    LABEL_SCAN_FINISHED, // the walk reached the drive's end (CD pass included)
    LABEL_SCAN_STOPPED,  // Cancel, or (on the page) a failed partition-table read
    LABEL_SCAN_READ_FAILED,
};

// Sectors the walk examines besides cylinder and track starts: partitions
// of today's partitioning tools begin at 1 MiB multiples.
const ULONGLONG LABEL_SCAN_ALIGNMENT = 2048;

class CUnixLabelScanner {
public:
    CUnixLabelScanner(CDiskVolume* volume, CPartitionList* list) : m_volume(volume), m_list(list) {}

    // Options. The dialog and the page list a primary partition whose boot
    // sector is not recognised with the MBR's count; the twin leaves it out.
    bool m_listUnrecognised = true;
    // On the page a failed read inside a partition-table walk ends the walk
    // at the next cylinder; the dialog's data exchange clears that flag.
    bool m_tableFailureStops = false;

    // The page passes over a sector that the volume could not read even
    // after its bad-sector handling; the dialog ends its walk there.
    bool m_passOverUnreadable = false;

    // Set by Cancel and by a failed read inside a partition-table walk.
    LONG m_stop = 0;

    // The whole cylinder walk with the CD pass; steps may be null.
    LabelScanResult ScanDrive(ILabelScanSteps* steps);
    // The twin: clears the stop flag and examines the drive's first
    // sectors. 1 when sector 0 could be read.
    int Scan();
    // Reads sector 0 and runs ParseDriveStart on it; 0 when it cannot be read.
    int ScanFirstSector();

    int ParseDriveStart(const BYTE* sector);
    int ParseMbr(const BYTE* sector);
    static bool IsPlausibleMbr(const BYTE* sector);
    static bool IsExtendedPartitionType(BYTE type);
    int AddPrimaryPartition(BYTE type, ULONGLONG start, ULONGLONG count);
    int WalkExtendedPartition(ULONGLONG first);
    int WalkDynamicPartition(ULONGLONG start);

    int ParseBsdLabelBlock(const BYTE* block, size_t size);
    int ParseSunLabel(const BYTE* sector);
    int ParseAixLvm();
    int ParseHpuxLvm();
    int ParseSolarisVtoc(ULONGLONG b);
    int ParseBsdSlice(ULONGLONG b, BYTE type);
    int ParseUnixwareSlice(ULONGLONG b);
    int ParseForeignMbrEntries(const BYTE* mbr);

    // The boot-sector test at s: a FAT or NTFS boot sector, or an ext2
    // superblock; entry filled when it accepts. buffer holds what was read
    // at s (readSectors sectors).
    bool TestBootSector(ULONGLONG s, const BYTE* buffer, int readSectors, CPartitionEntry& entry);

private:
    // Reads at s and adds what the boot-sector test accepts. False on a
    // failed read; added tells whether an entry was taken.
    bool ExamineBootSector(ULONGLONG s, BYTE* buffer, bool& added);
    // The first-sector examination's foreign parsers over sector s.
    void ParseForeignLabels(ULONGLONG s, const BYTE* sector);
    bool ReadOne(BYTE* buffer, ULONGLONG sector);
    bool Add(const CPartitionEntry& entry);
    ULONGLONG DiskSectors() const;

    CDiskVolume* m_volume;
    CPartitionList* m_list;
};
