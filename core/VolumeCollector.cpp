/*
 * Turns the partition data of one disk into rows of a volume list. The walk reads sector 0: a boot
 * sector there makes the whole disk one volume, otherwise the four table entries are sorted into
 * plain partitions, extended chains and volume runs. Those three paths meet in AddPartition, which
 * works out the start, drops starts already listed and picks a name before handing over to the
 * virtual AddVolume. The walk, the file-system test and the size texts share the reader in
 * m_reader, so it must stay alive while rows are added.
 */
#include "core/VolumeCollector.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {
const size_t MIN_WALK_BUFFER = 4096;
const size_t BOOT_TEST_BUFFER = 8192;
const size_t PARTITION_TABLE_OFFSET = 446;
const size_t PARTITION_ENTRY_SIZE = 16;
const BYTE TYPE_VOLUME_RUN = 0x42;

// Needs 512 readable bytes; the little-endian 0xAA55 is byte 0x55 at 510 followed by 0xAA at 511.
bool HasBootSignature(const BYTE* sector)
{
    return GetLe16(sector + 510) == 0xAA55;
}

// Trailing spaces removed; "No Label" when nothing is left.
void SetFatLabel(CPartitionEntry& entry, const BYTE* field)
{
    char label[12];
    memcpy(label, field, 11);
    int n = 11;
    while (n > 0 && label[n - 1] == ' ')
        --n;
    label[n] = 0;
    entry.SetLabel(n ? label : "No Label");
}

// Null for a type without a name of its own, which makes AddPartition fall back to a numbered
// name.
const char* PartitionTypeName(BYTE type)
{
    switch (type) {
    case 0x82: return "Swap";
    case 0x83: return "Linux";
    case 0xA5: return "FreeBSD";
    case 0xA6: return "OpenBSD";
    case 0xA9: return "NetBSD";
    default: return nullptr;
    }
}

std::string PhysicalDriveName(int diskNumber)
{
    char name[40];
    snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%d", diskNumber);
    return name;
}

int DriveTypeImage(int driveType)
{
    switch (driveType) {
    case 2: return 0;
    case 3: return 1;
    case 5: return 3;
    case 6: return 2;
    default: return 0;
    }
}
}

// The signature test comes before any write, so a sector without it leaves entry untouched. A
// sector that has it but fails the later tests returns false with m_fsCode at BOOT_FS_NONE.
bool ParseBootSector(const BYTE* sector, CPartitionEntry& entry)
{
    if (!HasBootSignature(sector))
        return false;
    entry.m_fsCode = BOOT_FS_NONE;
    if (memcmp(sector + 3, "NTFS", 4) == 0) {
        entry.m_sectorCount = (DWORD)GetLe64(sector + 40);
        entry.m_fsCode = BOOT_FS_NTFS;
        entry.SetFsName("NTFS");
        entry.SetLabel("NTFS");
        return true;
    }
    // The 16-bit sectors-per-FAT field is zero on FAT32, so it decides which layout the name and
    // label offsets are taken from: 54 and 43 here, 82 and 71 for FAT32.
    if (GetLe16(sector + 22) != 0) {
        if (memcmp(sector + 54, "FAT12   ", 8) == 0)
            entry.SetFsName("FAT12");
        else if (memcmp(sector + 54, "FAT16   ", 8) == 0)
            entry.SetFsName("FAT16");
        else if (memcmp(sector + 8, "IHC", 3) == 0)
            entry.SetFsName("FAT12");
        else
            return false;
        entry.m_fsCode = BOOT_FS_FAT;
        SetFatLabel(entry, sector + 43);
    } else {
        if (sector[66] != 0x29 || memcmp(sector + 82, "FAT32   ", 8) != 0)
            return false;
        entry.m_fsCode = BOOT_FS_FAT32;
        entry.SetFsName("FAT32");
        SetFatLabel(entry, sector + 71);
    }
    // FAT keeps a total that fits 16 bits at offset 19; a zero there means the 32-bit total at
    // offset 32 holds the size.
    WORD small = GetLe16(sector + 19);
    entry.m_sectorCount = small ? small : GetLe32(sector + 32);
    return true;
}

int VolumeCollector::AddVolume(int found, const char* deviceName, const char* displayName, int kind, ULONGLONG start,
                               ULONGLONG count, int driveType, BYTE)
{
    // The capacity test comes first, so a full list answers 0 even for a volume it already holds.
    if (m_entries.size() >= (size_t)VOLUME_LIST_CAPACITY)
        return 0;
    // A duplicate counts as taken: 1 lets the caller go on, and neither a row nor another
    // boot-sector read results.
    if (IsKnown(deviceName, kind, start, count))
        return 1;
    CVolumeEntry entry;
    entry.m_deviceName = deviceName ? deviceName : "";
    entry.m_displayName = displayName ? displayName : "";
    if (found)
        entry.m_recognised = DetectBootSectorFileSystem(start, entry.m_fsName) ? 1 : 0;
    entry.m_found = found;
    entry.m_kind = kind;
    entry.m_driveType = driveType;
    entry.m_startSector = start;
    entry.m_sectorCount = count;
    // The row is built before the entry is moved into m_entries, because the move may empty its
    // strings.
    InsertRow(m_listControl, entry, false, nullptr);
    m_entries.push_back(std::move(entry));
    return 1;
}

// Device, kind, start and length must all match; the display name plays no part. A null device
// name compares as the empty string, the way AddVolume stores it.
bool VolumeCollector::IsKnown(const char* deviceName, int kind, ULONGLONG start, ULONGLONG count) const
{
    for (const CVolumeEntry& e : m_entries)
        if (e.m_kind == kind && e.m_startSector == start && e.m_sectorCount == count &&
            e.m_deviceName == (deviceName ? deviceName : ""))
            return true;
    return false;
}

// Length is ignored, unlike in IsKnown. Rows with m_found 0 are passed over, so the disk's own row
// at start 0 does not hide a partition.
bool VolumeCollector::IsStartListed(const std::string& deviceName, ULONGLONG start) const
{
    for (const CVolumeEntry& e : m_entries)
        if (e.m_found && e.m_startSector == start && e.m_deviceName == deviceName)
            return true;
    return false;
}

void VolumeCollector::InsertRow(IVolumeListControl* list, const CVolumeEntry& entry, bool flag, int* row) const
{
    if (!list)
        return;
    VolumeRow r;
    r.image = DriveTypeImage(entry.m_driveType);
    r.text = entry.m_displayName;
    r.indent = entry.m_found;
    r.fsName = entry.m_fsName;
    ULONGLONG sectorSize = m_reader ? m_reader->GetSectorSize() : 512;
    char text[64];
    // A start of 0 is left blank for the disk itself but shown as "0" for a volume found on it.
    if (entry.m_startSector) {
        FormatSizeText(entry.m_startSector * sectorSize, text, sizeof text);
        r.start = text;
    } else if (entry.m_found)
        r.start = "0";
    if (entry.m_sectorCount) {
        FormatSizeText(entry.m_sectorCount * sectorSize, text, sizeof text);
        r.length = text;
    }
    int index = list->AppendRow(r);
    // For other drive types the row is still appended, but the caller's index keeps its old value.
    if (flag && entry.m_driveType == 3 && row)
        *row = index;
}

// The name is emptied first, so each failure leaves an empty string for the list. The sector
// signature is not asked for here, unlike in ParseBootSector.
bool VolumeCollector::DetectBootSectorFileSystem(ULONGLONG start, char* name)
{
    name[0] = 0;
    if (!m_reader)
        return false;
    // Larger sectors get a buffer of their own size.
    std::vector<BYTE> buffer(std::max<size_t>(BOOT_TEST_BUFFER, m_reader->GetSectorSize()));
    // The size test must precede the read and the compares, which look as far as byte 89 of the
    // sector.
    if (m_reader->GetSectorSize() < 512 || m_reader->Read(buffer.data(), start, 1) != 1)
        return false;
    const BYTE* s = buffer.data();
    const char* found = nullptr;
    if (memcmp(s + 3, "NTFS", 4) == 0)
        found = "NTFS";
    else if (memcmp(s + 82, "FAT32   ", 8) == 0)
        found = "FAT32";
    else if (memcmp(s + 54, "FAT12   ", 8) == 0)
        found = "FAT12";
    else if (memcmp(s + 54, "FAT16   ", 8) == 0)
        found = "FAT16";
    if (!found)
        return false;
    snprintf(name, 12, "%s", found);
    return true;
}

std::vector<BYTE> VolumeCollector::MakeSectorBuffer() const
{
    size_t size = m_reader ? m_reader->GetSectorSize() : 0;
    return std::vector<BYTE>(std::max(size, MIN_WALK_BUFFER));
}

// The counter restarts for each disk, so numbered names begin at 1 again. The result of the table
// parse is dropped: a readable sector 0 without a signature still gives true, with nothing listed.
bool VolumeCollector::WalkDisk(int diskNumber, CDiskSectorReader* reader)
{
    m_reader = reader;
    m_partitionCounter = 0;
    // A sector too small for a partition table is not read.
    if (!reader || reader->GetSectorSize() < 512)
        return false;
    std::vector<BYTE> sector = MakeSectorBuffer();
    if (reader->Read(sector.data(), 0, 1) == 0)
        return false;
    ParseMasterBootRecord(diskNumber, sector.data());
    return true;
}

bool VolumeCollector::ParseMasterBootRecord(int diskNumber, const BYTE* sector)
{
    if (!HasBootSignature(sector))
        return false;
    CPartitionEntry boot;
    // A file system starting at sector 0 covers the disk, so the table area is not interpreted. A
    // recognised boot sector with a size of 0 falls through to the table instead.
    if (ParseBootSector(sector, boot) && boot.m_sectorCount != 0)
        return AddVolume(1, PhysicalDriveName(diskNumber).c_str(), "Partition 1", 2, 0, boot.m_sectorCount, 3, 0) != 0;
    for (int i = 0; i < 4; ++i) {
        BYTE entry[PARTITION_ENTRY_SIZE];
        memcpy(entry, sector + PARTITION_TABLE_OFFSET + i * PARTITION_ENTRY_SIZE, sizeof entry);
        // A length of 0 marks an unused slot; later slots may still be filled, so the loop goes
        // on.
        if (GetLe32(entry + 12) == 0)
            continue;
        if (entry[4] == TYPE_VOLUME_RUN)
            WalkVolumeRun(diskNumber, entry);
        else if (IsExtendedPartitionType(entry)) {
            // The chain walker adds base to each link, so the absolute start moves into base and
            // the local copy's start becomes 0. An extended partition at 10240 gives base 10240,
            // and its first record is read from 10240 + 0.
            ULONGLONG base = GetLe32(entry + 8);
            PutLe32(entry + 8, 0);
            WalkExtendedChain(diskNumber, entry, base);
        } else
            AddPartition(diskNumber, entry, 0);
    }
    return true;
}

// The base is 0 for table entries and volume runs, whose starts are absolute, and the sector of
// the extended record for a logical partition: record 16384 with relative start 2048 gives 18432.
int VolumeCollector::AddPartition(int diskNumber, const BYTE* entry, ULONGLONG base)
{
    ULONGLONG start = base + GetLe32(entry + 8);
    std::string device = PhysicalDriveName(diskNumber);
    if (IsStartListed(device, start))
        return 0;
    // Counted after the duplicate check but before naming, so named partitions use up a number
    // too: one shown as "Linux" in second place is followed by "Partition 3".
    ++m_partitionCounter;
    char display[32];
    if (const char* name = PartitionTypeName(entry[4]))
        snprintf(display, sizeof display, "%s", name);
    else
        snprintf(display, sizeof display, "Partition %u", m_partitionCounter);
    return AddVolume(1, device.c_str(), display, 2, start, GetLe32(entry + 12), 3, entry[4]);
}

// The chain is walked depth first in table order, as a recursion would; a
// record is read once (links that lead back end there), a nested link of
// first sector 0 (back to the outermost record) is skipped, and at most
// MAX_EXTENDED_RECORDS records are read.
void VolumeCollector::WalkExtendedChain(int diskNumber, const BYTE* entry, ULONGLONG base)
{
    // One extended record being worked through. Its sector is the base for the partitions in its
    // table, and next remembers where to resume once a nested record is done.
    struct Frame {
        ULONGLONG sector;
        BYTE table[4 * PARTITION_ENTRY_SIZE];
        int next;
    };
    std::vector<Frame> stack;
    std::unordered_set<ULONGLONG> visited;
    std::vector<BYTE> buffer = MakeSectorBuffer();
    auto enter = [&](const BYTE* link) {
        ULONGLONG sector = base + GetLe32(link + 8);
        // The sector is marked before it is read, so a record that cannot be read or lacks the
        // signature is not tried again and still counts towards the limit.
        if ((int)visited.size() >= MAX_EXTENDED_RECORDS || !visited.insert(sector).second)
            return;
        if (m_reader->Read(buffer.data(), sector, 1) != 1 || !HasBootSignature(buffer.data()))
            return;
        Frame f;
        f.sector = sector;
        // The table is copied out because the shared buffer is overwritten when the next record is
        // read.
        memcpy(f.table, buffer.data() + PARTITION_TABLE_OFFSET, sizeof f.table);
        f.next = 0;
        stack.push_back(f);
    };
    enter(entry);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= 4) {
            stack.pop_back();
            continue;
        }
        // The index advances before the entry is handled, so the frame resumes at the following
        // slot after a nested record.
        const BYTE* e = f.table + PARTITION_ENTRY_SIZE * f.next++;
        if (GetLe32(e + 12) == 0)
            continue;
        if (IsExtendedPartitionType(e)) {
            if (GetLe32(e + 8) != 0) {
                BYTE link[PARTITION_ENTRY_SIZE];
                // The entry lives inside the stack's storage, which push_back may reallocate, so
                // the link is passed as a copy.
                memcpy(link, e, sizeof link);
                enter(link); // may move the stack: f is not used after this
            }
        } else
            AddPartition(diskNumber, e, f.sector);
    }
}

// Follows volumes laid end to end, taking each length from the boot sector found there and not
// from the table entry. An unknown disk size reads as 0, so the loop is not entered.
bool VolumeCollector::WalkVolumeRun(int diskNumber, const BYTE* entry)
{
    BYTE copy[PARTITION_ENTRY_SIZE];
    memcpy(copy, entry, sizeof copy);
    ULONGLONG position = GetLe32(entry + 8);
    ULONGLONG total = m_reader->GetTotalSectors();
    std::vector<BYTE> buffer = MakeSectorBuffer();
    for (int volumes = 0; position < total && volumes < MAX_RUN_VOLUMES; ++volumes) {
        if (m_reader->Read(buffer.data(), position, 1) != 1)
            return false;
        CPartitionEntry boot;
        if (!ParseBootSector(buffer.data(), boot))
            return false;
        // A volume of size 0 gives no place for the next one, so the run ends here.
        if (boot.m_sectorCount == 0)
            return true;
        // The table's fields are 32-bit: a run past 2^32 sectors ends.
        if (position > 0xFFFFFFFFull)
            return false;
        PutLe32(copy + 8, (DWORD)position);
        PutLe32(copy + 12, (DWORD)boot.m_sectorCount);
        copy[4] = TYPE_VOLUME_RUN;
        AddPartition(diskNumber, copy, 0);
        // NTFS keeps its backup boot sector just past the counted sectors, hence the extra one: a
        // volume of 1000 sectors at 63 puts the next at 63 + 1000 + 1 = 1064.
        position += boot.m_sectorCount + (boot.m_fsCode == BOOT_FS_NTFS ? 1 : 0);
    }
    return true;
}
