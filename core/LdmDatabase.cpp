/*
 * Reads a dynamic-disk database in three steps that must run in order. ReadPrivHead finds the
 * configuration start and the identity of this disk, ReadVmdb takes the VBLK size and range from
 * the configuration, and ReadVblks uses both to walk the records. Whole records go straight to
 * ParseRecord, while split ones are gathered by AddPart and parsed once the walk is over.
 * ReadLdmPartitions drives this on a local CLdmDatabase and hands out partitions only when each
 * step succeeded. Progress and failure texts go through Report to one global hook.
 */
#include "core/LdmDatabase.h"

#include "core/DiskVolume.h"
#include "core/VolumeCollector.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Shared by the whole process. While it is null, Report returns before it formats anything.
LdmDiagnosticHook g_hook = nullptr;

// Declared apart from the definition because GCC rejects the attribute behind the parameters of a
// definition. It makes the compiler check the arguments against the format.
void Report(LdmLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(LdmLevel level, const char* format, ...)
{
    if (!g_hook)
        return;
    // Longer texts are cut to 255 characters and still terminated. The hook gets a pointer into
    // this stack buffer, so it must copy a text it wants to keep.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_hook(level, text);
}

const size_t kUnit = 512;            // bytes of one database sector
const ULONGLONG kVmdbSector = 17;    // VMDB sector within the configuration
const ULONGLONG kPrivHeadCopies[3] = {6, 1856, 2047};
// Fragment::map has one bit per part and AddPart needs bit 7 to belong to none, so this can't grow
// past 7 without a wider map.
const int kMaxParts = 4;

DWORD Be16(const BYTE* p)
{
    return ((DWORD)p[0] << 8) | p[1];
}
DWORD Be32(const BYTE* p)
{
    // The casts come before the shifts: a BYTE promotes to int, and a first byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | p[3];
}
ULONGLONG Be64(const BYTE* p)
{
    return ((ULONGLONG)Be32(p) << 32) | Be32(p + 4);
}

// One database sector (the first 512 bytes of a disk sector).
bool ReadUnit(ILdmSectorReader& disk, ULONGLONG sector, BYTE (&unit)[kUnit])
{
    DWORD size = disk.GetSectorSize();
    // The size comes from the reader, so the upper limit bounds the allocation below.
    if (size < kUnit || size > 65536) {
        Report(LdmLevel::Critical, "Disk read failed.");
        return false;
    }
    // The reader fills a whole sector, which may be larger than unit, so it can't read into unit
    // directly.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer || !disk.ReadSector(sector, buffer.get())) {
        Report(LdmLevel::Critical, "Disk read failed.");
        return false;
    }
    std::memcpy(unit, buffer.get(), kUnit);
    return true;
}

int HexDigit(BYTE c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// GUID text of 36 characters (8-4-4-4-12) to 16 bytes in text order.
bool ParseGuid(const BYTE* text, size_t available, BYTE (&out)[16])
{
    if (available < 36)
        return false;
    // The separators are checked first, so the digit loop can step over them without looking.
    for (size_t dash : {8, 13, 18, 23})
        if (text[dash] != '-')
            return false;
    // Bytes per group, two digits each. After the first group pos is 8, the dash moves it to 9,
    // and the last digit read is text[35].
    static const int groups[5] = {4, 2, 2, 2, 6};
    size_t pos = 0;
    int n = 0;
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < groups[g]; ++i) {
            int hi = HexDigit(text[pos]), lo = HexDigit(text[pos + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out[n++] = (BYTE)(hi << 4 | lo);
            pos += 2;
        }
        ++pos; // the separator
    }
    return true;
}

// Walks counted fields of one record buffer.
class FieldWalker {
public:
    // The data isn't copied, so the buffer must outlive the walker.
    FieldWalker(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    // Bytes taken so far by counted fields, length bytes included. Callers pass a base as if those
    // fields took no space. An id of 1 byte and a name of 8 give 2 + 9 = 11, so the partition
    // start at base 36 is read at byte 47.
    size_t m_r = 0;

    // Position of the field at base + r, and its length; false when the
    // field lies outside the record.
    bool Locate(size_t base, size_t& pos, size_t& length) const
    {
        pos = base + m_r;
        // Tested before the length byte itself is read.
        if (pos >= m_size)
            return false;
        length = m_data[pos];
        return pos + 1 + length <= m_size;
    }
    bool Skip(size_t base)
    {
        size_t pos, length;
        if (!Locate(base, pos, length))
            return false;
        m_r += length + 1;
        return true;
    }
    bool Number(size_t base, ULONGLONG& value)
    {
        size_t pos, length;
        if (!Locate(base, pos, length))
            return false;
        value = 0;
        // A number wider than 8 bytes yields 0 but is no failure: the field is still stepped over,
        // so the ones behind it stay readable.
        if (length > 8)
            Report(LdmLevel::Error, "Illegal length %d.", (int)length);
        else
            for (size_t i = 0; i < length; ++i)
                value = value << 8 | m_data[pos + 1 + i];
        m_r += length + 1;
        return true;
    }
    bool Text(size_t base, char* out, size_t room)
    {
        size_t pos, length;
        if (!Locate(base, pos, length))
            return false;
        size_t keep = length;
        if (keep > room - 1) {
            Report(LdmLevel::Error, "Truncating string %d -> %d.", (int)length, (int)(room - 1));
            keep = room - 1;
        }
        std::memcpy(out, m_data + pos + 1, keep);
        out[keep] = 0;
        // Advances by the stored length, not by keep; otherwise a truncated text would shift each
        // later field.
        m_r += length + 1;
        return true;
    }
    // A fixed-size value at base + r.
    bool Fixed(size_t base, size_t length, const BYTE*& at) const
    {
        // m_r stays as it is, because fixed-size values are already counted in the bases.
        // Comparing the length with the rest of the record can't overflow.
        size_t pos = base + m_r;
        if (pos > m_size || length > m_size - pos)
            return false;
        at = m_data + pos;
        return true;
    }

private:
    const BYTE* m_data;
    size_t m_size;
};

// A record split over several VBLKs.
struct Fragment {
    DWORD group = 0;
    BYTE parts = 0;
    BYTE firstPart = 0;
    // One bit per part, with the bits of parts that don't exist set from the start, so 0xFF means
    // complete. Three parts start at 0xF8, and parts 0 and 1 bring that to 0xFB.
    BYTE map = 0;
    std::vector<BYTE> data;
};

// Copies one part into the record of its group, and creates the group at whichever part comes
// first. False ends the whole read in ReadVblks.
bool AddPart(std::vector<Fragment>& fragments, const BYTE* vblk, DWORD vblkSize)
{
    DWORD group = Be32(vblk + 8);
    DWORD part = Be16(vblk + 12);
    DWORD parts = Be16(vblk + 14);
    if (parts < 1 || parts > kMaxParts) {
        Report(LdmLevel::Error, "A VBLK claims to have %d parts.", (int)parts);
        return false;
    }
    // A part number or part count that disagrees with its group would be
    // copied outside the assembled record.
    if (part >= parts) {
        Report(LdmLevel::Error, "VBLK part %d of %d.", (int)part, (int)parts);
        return false;
    }
    Fragment* fragment = nullptr;
    for (Fragment& f : fragments)
        if (f.group == group) {
            fragment = &f;
            break;
        }
    if (!fragment) {
        Fragment f;
        f.group = group;
        f.parts = (BYTE)parts;
        f.firstPart = (BYTE)part;
        f.map = (BYTE)(0xFF << parts);
        f.data.assign((size_t)parts * vblkSize, 0);
        fragments.push_back(std::move(f));
        // Taken after push_back, which may move the elements.
        fragment = &fragments.back();
    } else if (fragment->parts != parts) {
        Report(LdmLevel::Error, "VBLK group %d: %d parts, then %d.", (int)group, (int)fragment->parts, (int)parts);
        return false;
    }
    BYTE bit = (BYTE)(1u << part);
    if (fragment->map & bit) {
        Report(LdmLevel::Error, "Duplicate VBLK, part %d.", (int)part);
        // Bit 7 belongs to no part, so once it is cleared the group can't reach 0xFF again.
        fragment->map &= 0x7F;
        return false;
    }
    fragment->map |= bit;
    // The assembled record has a single 16-byte header, the one of part 0.
    if (part == 0)
        std::memcpy(fragment->data.data(), vblk, 16);
    // With 128-byte VBLKs each part adds 112 bytes, so part 2 lands at 16 + 2 * 112 = 240. Four
    // parts end at 464 of the 512 bytes allocated, and the rest stays zero.
    std::memcpy(fragment->data.data() + 16 + (size_t)part * (vblkSize - 16), vblk + 16, vblkSize - 16);
    return true;
}

} // namespace

DWORD CLdmVolumeReader::GetSectorSize()
{
    return m_volume.m_sectorSize;
}

bool CLdmVolumeReader::ReadSector(ULONGLONG sector, BYTE* buffer)
{
    return m_volume.ReadMemberSectors(m_member, buffer, sector, 1) == 1;
}

DWORD CLdmDiskReader::GetSectorSize()
{
    return m_disk.GetSectorSize();
}

bool CLdmDiskReader::ReadSector(ULONGLONG sector, BYTE* buffer)
{
    return m_disk.Read(buffer, sector, 1) == 1;
}

void SetLdmDiagnosticHook(LdmDiagnosticHook hook)
{
    g_hook = hook;
}

// Tries the copies in turn until one passes each check. Values are stored before they are checked,
// so after false the members may hold those of a rejected copy.
bool CLdmDatabase::ReadPrivHead(ILdmSectorReader& disk)
{
    for (ULONGLONG copy : kPrivHeadCopies) {
        BYTE unit[kUnit];
        // The copies after the first lie behind the configuration start of
        // the copy read before (0 until one was read).
        if (m_configStart > ~0ULL - copy || !ReadUnit(disk, copy + m_configStart, unit))
            continue;
        if (std::memcmp(unit, "PRIVHEAD", 8) != 0) {
            Report(LdmLevel::Error, "Cannot find PRIVHEAD structure. LDM database is corrupt. Aborting.");
            continue;
        }
        m_privMajor = (WORD)Be16(unit + 12);
        m_privMinor = (WORD)Be16(unit + 14);
        m_logicalDiskStart = Be64(unit + 283);
        m_logicalDiskSize = Be64(unit + 291);
        // Kept even when a check below rejects this copy: the next ones are then looked for behind
        // it, for example at 4000 + 1856 = 5856.
        m_configStart = Be64(unit + 299);
        m_configSize = Be64(unit + 307);
        if (m_privMajor != 2 || m_privMinor != 11) {
            Report(LdmLevel::Error, "Expected PRIVHEAD version %d.%d, got %d.%d. Aborting.", 2, 11, m_privMajor,
                   m_privMinor);
            continue;
        }
        // The logical disk must end at or before the configuration. Subtracting, instead of adding
        // start and size, keeps large values from wrapping. With start 63 and configuration start
        // 4000 the size may be up to 3937.
        if (m_logicalDiskSize == 0 || m_logicalDiskStart > m_configStart ||
            m_logicalDiskSize > m_configStart - m_logicalDiskStart) {
            Report(LdmLevel::Error, "PRIVHEAD disk size doesn't match real disk size");
            continue;
        }
        if (!ParseGuid(unit + 48, kUnit - 48, m_diskIdentity)) {
            Report(LdmLevel::Error, "PRIVHEAD contains an invalid GUID.");
            continue;
        }
        Report(LdmLevel::Info, "Parsed PRIVHEAD successfully.");
        return true;
    }
    return false;
}

bool CLdmDatabase::ReadVmdb(ILdmSectorReader& disk, ULONGLONG configStart)
{
    BYTE unit[kUnit];
    if (configStart > ~0ULL - kVmdbSector || !ReadUnit(disk, configStart + kVmdbSector, unit))
        return false;
    if (std::memcmp(unit, "VMDB", 4) != 0) {
        Report(LdmLevel::Error, "Cannot find the VMDB, database may be corrupt.");
        return false;
    }
    m_vmdbMajor = (WORD)Be16(unit + 18);
    m_vmdbMinor = (WORD)Be16(unit + 20);
    if (m_vmdbMajor != 4 || m_vmdbMinor != 10) {
        Report(LdmLevel::Error, "Expected VMDB version %d.%d, got %d.%d. Aborting.", 4, 10, m_vmdbMajor, m_vmdbMinor);
        return false;
    }
    // Not checked here; ReadVblks tests size and range before it uses them.
    m_vblkSize = Be32(unit + 8);
    m_firstVblkOffset = Be32(unit + 12);
    m_lastSequence = Be32(unit + 4);
    Report(LdmLevel::Info, "Parsed VMDB successfully.");
    if (Be16(unit + 16) != 1) {
        Report(LdmLevel::Error, "Database is not in a consistent state.  Aborting.");
        return false;
    }
    if (m_firstVblkOffset != kUnit)
        Report(LdmLevel::Info, "VBLKs start at offset 0x%04x.", (unsigned)m_firstVblkOffset);
    return true;
}

bool CLdmDatabase::ReadVblks(ILdmSectorReader& disk, ULONGLONG configStart)
{
    // A VBLK holds at least its 24-byte header and fits in one sector.
    if (m_vblkSize < 24 || m_vblkSize > kUnit) {
        Report(LdmLevel::Error, "Illegal VBLK size %u.", (unsigned)m_vblkSize);
        return false;
    }
    // 128-byte VBLKs give 4 per sector. A size that doesn't divide 512 leaves an unread tail: 200
    // gives 2 records and 112 spare bytes.
    DWORD perSector = (DWORD)(kUnit / m_vblkSize);
    // Sectors counted from the VMDB sector, with end exclusive. An offset of 512 gives first = 1,
    // and a last sequence of 40 with 128-byte VBLKs gives end = 10. The product is widened because
    // it can exceed 32 bits.
    ULONGLONG first = m_firstVblkOffset >> 9;
    ULONGLONG end = ((ULONGLONG)m_vblkSize * m_lastSequence) >> 9;
    // The records lie inside the configuration area.
    if (m_configSize < kVmdbSector || end > m_configSize - kVmdbSector || configStart > ~0ULL - m_configSize) {
        Report(LdmLevel::Error, "VBLKs reach past the database.");
        return false;
    }
    std::vector<Fragment> fragments;
    for (ULONGLONG s = first; s < end; ++s) {
        BYTE unit[kUnit];
        if (!ReadUnit(disk, configStart + kVmdbSector + s, unit))
            return false;
        for (DWORD v = 0; v < perSector; ++v) {
            const BYTE* vblk = unit + (size_t)v * m_vblkSize;
            if (std::memcmp(vblk, "VBLK", 4) != 0) {
                Report(LdmLevel::Error, "Expected to find a VBLK.");
                return false;
            }
            DWORD parts = Be16(vblk + 14);
            if (parts == 0)
                continue;
            // Split records wait until the walk ends, since their parts may come in any order and
            // lie in different sectors.
            if (parts == 1 ? !ParseRecord(vblk, m_vblkSize) : !AddPart(fragments, vblk, m_vblkSize))
                return false;
        }
    }
    for (const Fragment& f : fragments)
        if (f.map != 0xFF) {
            Report(LdmLevel::Error, "VBLK group %d is incomplete (0x%02x).", (int)f.group, (unsigned)f.map);
            return false;
        }
    for (const Fragment& f : fragments)
        if (!ParseRecord(f.data.data(), f.data.size()))
            return false;
    return true;
}

// Reads the id and name that each type has, then the fields of the type. The record joins its list
// only after the length check, so a corrupt one leaves the lists unchanged.
bool CLdmDatabase::ParseRecord(const BYTE* data, size_t size)
{
    LdmRecord rec;
    FieldWalker w(data, size);
    if (size < 24 || !w.Number(24, rec.m_objectId) || !w.Text(24, rec.m_name, sizeof rec.m_name)) {
        Report(LdmLevel::Error, "VBLK header is corrupt.");
        return false;
    }
    rec.m_flags = data[18];
    rec.m_type = data[19];
    DWORD length = Be32(data + 20);
    // Bytes of fixed-size data behind the 24-byte header, by type. A partition has 28, which is
    // its last base 52 minus 24.
    size_t fixed = 0;
    bool ok = true;
    const BYTE* at = nullptr;
    ULONGLONG ignored = 0;
    switch (rec.m_type) {
    case LDM_COMPONENT:
        fixed = 22;
        ok = w.Text(24, rec.m_stateText, sizeof rec.m_stateText) && w.Fixed(24, 1, at);
        if (ok)
            rec.m_componentType = *at;
        ok = ok && w.Number(29, rec.m_children) && w.Number(45, rec.m_parentId);
        if (ok && (rec.m_flags & 0x10))
            ok = w.Number(46, rec.m_stripeSize) && w.Skip(46);
        break;
    case LDM_PARTITION:
        fixed = 28;
        ok = w.Fixed(36, 8, at);
        if (ok)
            rec.m_start = Be64(at);
        ok = ok && w.Fixed(44, 8, at);
        if (ok)
            rec.m_volumeOffset = Be64(at);
        ok = ok && w.Number(52, rec.m_size) && w.Number(52, rec.m_parentId) && w.Number(52, rec.m_diskId);
        if (ok && (rec.m_flags & 0x08)) {
            // The optional field is counted too, so its value sits one byte behind the length byte
            // at base 52. Skip follows because it moves m_r.
            ok = w.Fixed(53, 1, at);
            if (ok)
                rec.m_partitionNumber = *at;
            ok = ok && w.Skip(52);
        }
        break;
    case LDM_DISK_V3: {
        fixed = 12;
        size_t pos, textLength;
        // Locate leaves m_r alone; the Skip below moves past the identity.
        ok = w.Locate(24, pos, textLength);
        if (ok && !ParseGuid(data + pos + 1, textLength, rec.m_diskIdentity)) {
            Report(LdmLevel::Error, "VBLK disk identity is not a GUID.");
            return false;
        }
        ok = ok && w.Skip(24) && w.Text(24, rec.m_altName, sizeof rec.m_altName);
        break;
    }
    case LDM_DISK_GROUP_V3:
        fixed = 12;
        ok = w.Text(24, rec.m_groupIdentity, sizeof rec.m_groupIdentity);
        if (ok && (rec.m_flags & 0x08))
            ok = w.Number(36, ignored) && w.Number(36, ignored);
        break;
    case LDM_DISK_V4:
        fixed = 45;
        ok = w.Fixed(24, 16, at);
        if (ok)
            std::memcpy(rec.m_diskIdentity, at, 16);
        break;
    case LDM_DISK_GROUP_V4:
        fixed = 44;
        if (rec.m_flags & 0x08)
            ok = w.Number(68, ignored) && w.Number(68, ignored);
        break;
    case LDM_VOLUME:
        fixed = 59;
        ok = w.Text(24, rec.m_stateText, sizeof rec.m_stateText) && w.Number(46, rec.m_children) &&
             w.Number(62, rec.m_size);
        // Each of these flags adds one counted field ahead of the drive hint. They share base 83
        // because each Skip moves m_r on.
        for (BYTE flag : {0x08, 0x20, 0x80})
            if (ok && (rec.m_flags & flag))
                ok = w.Skip(83);
        if (ok && (rec.m_flags & 0x02))
            ok = w.Text(83, rec.m_driveHint, sizeof rec.m_driveHint);
        break;
    default:
        Report(LdmLevel::Error, "Unknown VBLK type 0x%02x.", (unsigned)rec.m_type);
        return false;
    }
    // The bytes walked must match the stored length exactly. A partition with a one-letter name
    // and four one-byte numbers walks 2 + 2 + 3 * 2 = 10, so its length must be 38.
    if (!ok || w.m_r + fixed != length) {
        Report(LdmLevel::Error, "VBLK record of type 0x%02x is corrupt.", (unsigned)rec.m_type);
        return false;
    }
    switch (rec.m_type) {
    case LDM_PARTITION: {
        // Goes before the first partition of the same disk with a larger start, else to the end.
        // Starts 1000, 0, 2000 become 0, 1000, 2000, but partitions of other disks may lie between
        // them. Equal starts keep their order of arrival.
        auto it = m_partitions.begin();
        for (; it != m_partitions.end(); ++it)
            if (it->m_diskId == rec.m_diskId && it->m_start > rec.m_start)
                break;
        m_partitions.insert(it, rec);
        break;
    }
    case LDM_DISK_V3:
    case LDM_DISK_V4:
        // Inserting at the front leaves the list in reverse order of reading.
        m_disks.insert(m_disks.begin(), rec);
        break;
    case LDM_DISK_GROUP_V3:
    case LDM_DISK_GROUP_V4:
        m_diskGroups.insert(m_diskGroups.begin(), rec);
        break;
    case LDM_VOLUME:
        m_volumes.insert(m_volumes.begin(), rec);
        break;
    default:
        m_components.insert(m_components.begin(), rec);
        break;
    }
    return true;
}

// The pointer leads into m_disks and holds only until that list changes. If two records share the
// identity, the one read last is found, as it is nearer the front.
const LdmRecord* CLdmDatabase::FindThisDisk() const
{
    for (const LdmRecord& d : m_disks)
        if (std::memcmp(d.m_diskIdentity, m_diskIdentity, 16) == 0)
            return &d;
    return nullptr;
}

namespace {
// The three reads and the search for this disk.
const LdmRecord* ReadDatabase(CLdmDatabase& db, ILdmSectorReader& disk)
{
    if (!db.ReadPrivHead(disk) || !db.ReadVmdb(disk, db.m_configStart))
        return nullptr;
    if (!db.ReadVblks(disk, db.m_configStart)) {
        Report(LdmLevel::Critical, "Failed to read the VBLKs from the database.");
        return nullptr;
    }
    const LdmRecord* self = db.FindThisDisk();
    if (!self)
        Report(LdmLevel::Error, "Can't find the ID of this disk in the database.");
    return self;
}
} // namespace

bool ReadLdmPartitions(ILdmSectorReader& disk, std::vector<LdmDiskPartition>& partitions)
{
    // Cleared first and filled only after the whole database was read, so a failure leaves it
    // empty.
    partitions.clear();
    CLdmDatabase db;
    const LdmRecord* self = ReadDatabase(db, disk);
    if (!self)
        return false;
    for (const LdmRecord& p : db.m_partitions) {
        if (p.m_diskId != self->m_objectId)
            continue;
        LdmDiskPartition out;
        // Record starts count from the logical disk: 63 + 1000 = 1063.
        out.m_startSector = db.m_logicalDiskStart + p.m_start;
        out.m_sectorCount = p.m_size;
        std::memcpy(out.m_name, p.m_name, sizeof out.m_name);
        partitions.push_back(out);
    }
    Report(LdmLevel::Info, "Parsed LDM database successfully.");
    return true;
}

// Slot 0 and the slots behind the last partition keep their contents, as does the whole table on
// failure, so a caller that needs zeros there clears it first.
int ParseLdmDatabase(LdmPartitionSlot (&table)[LDM_TABLE_SLOTS], ILdmSectorReader& disk)
{
    std::vector<LdmDiskPartition> partitions;
    if (!ReadLdmPartitions(disk, partitions))
        return -1;
    for (size_t i = 0; i < partitions.size() && i + 1 < LDM_TABLE_SLOTS; ++i) {
        table[i + 1].m_start = partitions[i].m_startSector;
        table[i + 1].m_size = partitions[i].m_sectorCount;
    }
    return 1;
}
