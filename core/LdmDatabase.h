// Reader of the dynamic-disk database kept at the end of a disk: the
// PRIVHEAD block, the VMDB header and the VBLK records (disks, disk groups,
// volumes, components, partitions), including records split over several
// VBLKs. All numbers on disk are big-endian; the database area is read in
// 512-byte units.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

// The disk the database is read from.
class ILdmSectorReader {
public:
    virtual ~ILdmSectorReader() = default;
    // Bytes in one sector (512 or more; the first 512 bytes of each are used).
    virtual DWORD GetSectorSize() = 0;
    // Reads one sector into buffer (GetSectorSize() bytes); false on failure.
    virtual bool ReadSector(ULONGLONG sector, BYTE* buffer) = 0;
};

class CDiskVolume;

// Reads one member disk of a volume (member 0 of a plain disk: the disk
// itself) through CDiskVolume::ReadMemberSectors.
class CLdmVolumeReader : public ILdmSectorReader {
public:
    CLdmVolumeReader(CDiskVolume& volume, int member) : m_volume(volume), m_member(member) {}
    DWORD GetSectorSize() override;
    bool ReadSector(ULONGLONG sector, BYTE* buffer) override;

private:
    CDiskVolume& m_volume;
    int m_member;
};

class CDiskSectorReader;

// Reads the disk the partition walk is scanning.
class CLdmDiskReader : public ILdmSectorReader {
public:
    explicit CLdmDiskReader(CDiskSectorReader& disk) : m_disk(disk) {}
    DWORD GetSectorSize() override;
    bool ReadSector(ULONGLONG sector, BYTE* buffer) override;

private:
    CDiskSectorReader& m_disk;
};

const BYTE LDM_COMPONENT = 0x32;
const BYTE LDM_PARTITION = 0x33;
const BYTE LDM_DISK_V3 = 0x34;
const BYTE LDM_DISK_GROUP_V3 = 0x35;
const BYTE LDM_DISK_V4 = 0x44;
const BYTE LDM_DISK_GROUP_V4 = 0x45;
const BYTE LDM_VOLUME = 0x51;

// One parsed VBLK record; only the fields of its type are set.
struct LdmRecord {
    char m_name[64] = {};
    ULONGLONG m_objectId = 0;
    BYTE m_flags = 0;
    BYTE m_type = 0;
    // partition
    ULONGLONG m_start = 0;        // relative to the logical disk start
    ULONGLONG m_volumeOffset = 0;
    ULONGLONG m_size = 0;         // partition and volume
    ULONGLONG m_parentId = 0;     // partition and component
    ULONGLONG m_diskId = 0;
    BYTE m_partitionNumber = 0;
    // disk
    BYTE m_diskIdentity[16] = {};
    char m_altName[128] = {};
    // disk group (version 3)
    char m_groupIdentity[64] = {};
    // component and volume
    char m_stateText[16] = {};    // component state, volume type
    BYTE m_componentType = 0;
    ULONGLONG m_children = 0;
    ULONGLONG m_stripeSize = 0;
    char m_driveHint[4] = {};
};

// Diagnostic levels of the texts the parser reports.
enum class LdmLevel { Critical, Error, Info };
using LdmDiagnosticHook = void (*)(LdmLevel level, const char* text);
// The texts go nowhere unless a hook is set (tests); null removes it.
void SetLdmDiagnosticHook(LdmDiagnosticHook hook);

// One parse: the header values and the record lists.
class CLdmDatabase {
public:
    // PRIVHEAD
    WORD m_privMajor = 0, m_privMinor = 0;
    ULONGLONG m_logicalDiskStart = 0, m_logicalDiskSize = 0;
    ULONGLONG m_configStart = 0, m_configSize = 0;
    BYTE m_diskIdentity[16] = {};
    // VMDB
    WORD m_vmdbMajor = 0, m_vmdbMinor = 0;
    DWORD m_vblkSize = 0, m_firstVblkOffset = 0, m_lastSequence = 0;

    std::vector<LdmRecord> m_diskGroups;
    std::vector<LdmRecord> m_disks;
    std::vector<LdmRecord> m_volumes;
    std::vector<LdmRecord> m_components;
    std::vector<LdmRecord> m_partitions; // sorted by disk, then start

    // True when one of the three PRIVHEAD copies (6, 1856, 2047) is valid.
    bool ReadPrivHead(ILdmSectorReader& disk);
    // True when the VMDB at configStart + 17 is valid and consistent.
    bool ReadVmdb(ILdmSectorReader& disk, ULONGLONG configStart);
    // True when every VBLK sector was read, every record parsed and every
    // split record completed. Needs ReadVmdb first.
    bool ReadVblks(ILdmSectorReader& disk, ULONGLONG configStart);
    // The disk record of the disk whose PRIVHEAD was read; null if none.
    const LdmRecord* FindThisDisk() const;

    // Parses one record (VBLK header included) and adds it to its list.
    bool ParseRecord(const BYTE* data, size_t size);
};

// A partition of the disk the database was read from, in disk sectors.
struct LdmDiskPartition {
    ULONGLONG m_startSector = 0;
    ULONGLONG m_sectorCount = 0;
    char m_name[64] = {};
};

// The partition walk's entry point: reads the database and lists the
// partitions that lie on this disk, in start order. False (and an empty
// list) on any failure.
bool ReadLdmPartitions(ILdmSectorReader& disk, std::vector<LdmDiskPartition>& partitions);

// Numbered partition table: slot n (1 to 255) gets start and size.
struct LdmPartitionSlot {
    ULONGLONG m_start = 0;
    ULONGLONG m_size = 0;
    ULONGLONG m_reserved = 0;
};
static_assert(sizeof(LdmPartitionSlot) == 24, "partition table slot");
const int LDM_TABLE_SLOTS = 256;

// Fills table[1..255] with the partitions of this disk (numbers above 255
// are ignored); 1 on success, -1 on any failure.
int ParseLdmDatabase(LdmPartitionSlot (&table)[LDM_TABLE_SLOTS], ILdmSectorReader& disk);
