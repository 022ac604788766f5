// The volumes of one physical disk: the master boot record, the extended
// chains, type-0x42 runs of consecutive volumes and the dynamic-disk
// database, each handed to VolumeCollector::AddVolume.
#pragma once

#include "core/PartitionList.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

// What the walk reads a disk through. The member disks implement it; tests,
// tools and fuzz targets give their own.
class CDiskSectorReader {
public:
    virtual ~CDiskSectorReader() = default;
    // Reads count sectors at sector into buffer; the number of sectors read.
    virtual DWORD Read(void* buffer, ULONGLONG sector, DWORD count) = 0;
    virtual WORD GetSectorSize() const = 0;
    // 0 when unknown.
    virtual ULONGLONG GetTotalSectors() const = 0;
};

// A physical drive "\\.\PHYSICALDRIVEn" (or any device path) read through
// the platform's file and device calls. Stand-in for the physical-drive
// member disk until the member disks exist.
class CDeviceSectorReader : public CDiskSectorReader {
public:
    CDeviceSectorReader() = default;
    ~CDeviceSectorReader() override { Close(); }
    CDeviceSectorReader(const CDeviceSectorReader&) = delete;
    CDeviceSectorReader& operator=(const CDeviceSectorReader&) = delete;

    // Opens read-only and learns the sector size and the length.
    bool Open(const char* name);
    void Close();
    DWORD Read(void* buffer, ULONGLONG sector, DWORD count) override;
    WORD GetSectorSize() const override { return m_sectorSize; }
    ULONGLONG GetTotalSectors() const override { return m_totalSectors; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    WORD m_sectorSize = 512;
    ULONGLONG m_totalSectors = 0;
};

// File-system codes of a recognised boot sector.
#define BOOT_FS_NONE 0
#define BOOT_FS_FAT 1
#define BOOT_FS_FAT32 2
#define BOOT_FS_NTFS 3

// Recognises a FAT or NTFS boot sector (512 bytes at least): size, file-system
// code, name and label into entry. True when recognised.
bool ParseBootSector(const BYTE* sector, CPartitionEntry& entry);

// One row of the volume list.
class CVolumeEntry {
public:
    int m_found = 0;           // 1 a volume found on a disk, 0 the disk itself
    std::string m_deviceName;  // "\\.\PHYSICALDRIVEn"
    std::string m_displayName; // first column
    BYTE m_reserved[3] = {};
    int m_driveNumber = 0;     // physical drive number + 1 (set by the drive tree)
    char m_fsName[12] = {};    // "NTFS", "FAT32", "FAT16", "FAT12" or empty
    int m_kind = 0;            // 2 a physical disk or a partition on it, 1 a logical drive
    int m_driveType = 0;       // drive-type code for the icon
    int m_recognised = 0;      // 1 when a file system was recognised at the start
    ULONGLONG m_startSector = 0;
    ULONGLONG m_sectorCount = 0;
};

// The texts of one list row as the default list shows it.
struct VolumeRow {
    int image = 0;
    int indent = 0;
    std::string text;
    std::string fsName;
    std::string start;
    std::string length;
};

// The report-style list control the default AddVolume fills; the UI gives
// one, without it the entries are kept but no rows shown.
class IVolumeListControl {
public:
    virtual ~IVolumeListControl() = default;
    // Appends the row; its index.
    virtual int AppendRow(const VolumeRow& row) = 0;
};

// The most volumes the default list keeps.
const int VOLUME_LIST_CAPACITY = 512;

class VolumeCollector {
public:
    VolumeCollector() = default;
    virtual ~VolumeCollector() = default;
    VolumeCollector(const VolumeCollector&) = delete;
    VolumeCollector& operator=(const VolumeCollector&) = delete;

    // Takes one disk or volume; 0 when no more can be taken. The default keeps
    // it in the list and shows it as a row.
    virtual int AddVolume(int found, const char* deviceName, const char* displayName, int kind, ULONGLONG start,
                          ULONGLONG count, int driveType, BYTE partitionType);

    bool IsKnown(const char* deviceName, int kind, ULONGLONG start, ULONGLONG count) const;
    // The row of entry in the list; with flag set and drive type 3 its index
    // goes to row.
    void InsertRow(IVolumeListControl* list, const CVolumeEntry& entry, bool flag, int* row) const;
    // Reads one sector at start: "NTFS", "FAT32", "FAT16" or "FAT12" into
    // name (12 bytes); false when none is recognised or the read fails.
    bool DetectBootSectorFileSystem(ULONGLONG start, char* name);

    // The partition table and the extended chains of one disk; true when its
    // sector 0 could be read.
    bool WalkDisk(int diskNumber, CDiskSectorReader* reader);
    // The disk itself and its dynamic-disk partitions.
    bool ScanLdmDisk(int diskNumber, CDiskSectorReader* reader);

    void SetListControl(IVolumeListControl* list) { m_listControl = list; }
    int GetEntryCount() const { return (int)m_entries.size(); }
    const CVolumeEntry& GetEntry(int index) const { return m_entries[(size_t)index]; }

    CDiskSectorReader* m_reader = nullptr;
    DWORD m_partitionCounter = 0;

protected:
    // Sector-sized buffer, at least 4,096 bytes.
    std::vector<BYTE> MakeSectorBuffer() const;
    bool ParseMasterBootRecord(int diskNumber, const BYTE* sector);
    int AddPartition(int diskNumber, const BYTE* entry, ULONGLONG base);
    void WalkExtendedChain(int diskNumber, const BYTE* entry, ULONGLONG base);
    bool WalkVolumeRun(int diskNumber, const BYTE* entry);
    bool IsStartListed(const std::string& deviceName, ULONGLONG start) const;

    IVolumeListControl* m_listControl = nullptr;
    std::vector<CVolumeEntry> m_entries;
};

// Bounds of the walks over on-disk links.
const int MAX_EXTENDED_RECORDS = 1024; // extended boot records per disk
const int MAX_RUN_VOLUMES = VOLUME_LIST_CAPACITY; // volumes of one type-0x42 run
