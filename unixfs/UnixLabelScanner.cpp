#include "unixfs/UnixLabelScanner.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/HpuxLvm.h"
#include "core/PartitionList.h"
#include "unixfs/AixLvm.h"
#include "unixfs/Ext2Reader.h"
#include "unixfs/JfsReader.h"
#include "unixfs/PartitionSearch.h"
#include "unixfs/SysvReader.h"
#include "unixfs/UfsReader.h"
#include "unixfs/UnixVolume.h"
#include "unixfs/VxfsReader.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {
const DWORD kBsdMagic = 0x82564557;
const DWORD kVtocSanity = 0x600DDEEE;
const DWORD kUnixwareMagic = 0xCA5E600D;
const WORD kScoMagic = 0x1234;
const WORD kSunMagic = 0xDABE;
const WORD kMbrSignature = 0xAA55;
const ULONGLONG kHpuxRecordSector = 16;
// Extended boot records one chain may hold before it is taken as damaged.
const size_t kMaxExtendedRecords = 1024;
const int kCdSectors = 17;
const size_t kLabelSize = 30;

WORD GetBe16(const BYTE* p)
{
    return (WORD)(p[0] << 8 | p[1]);
}

DWORD GetBe32(const BYTE* p)
{
    return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3];
}

int PercentDone(ULONGLONG s, ULONGLONG total)
{
    return total ? (int)((unsigned __int128)s * 100 / total) : 100;
}

using Probe = BOOL (*)(CDiskVolume&, ULONGLONG, char*, size_t, ULONGLONG*);

// An entry of a foreign label, named by the probe of its file system.
struct LabelEntry {
    CPartitionEntry entry;
    LabelEntry(ULONGLONG start, ULONGLONG count, WORD code, const char* fsName)
    {
        entry.m_startSector = start;
        entry.m_sectorCount = count;
        entry.m_fsCode = code;
        entry.SetFsName(fsName);
    }
    // The probe decides; takeSize replaces the count by the probe's size.
    bool ProbeWith(CDiskVolume& volume, Probe probe, bool takeSize)
    {
        char label[kLabelSize] = {};
        ULONGLONG size = 0;
        if (!probe(volume, entry.m_startSector, label, sizeof label, takeSize ? &size : nullptr))
            return false;
        entry.SetLabel(label);
        if (takeSize)
            entry.m_sectorCount = size;
        return true;
    }
};
} // namespace

ULONGLONG CUnixLabelScanner::DiskSectors() const
{
    ULONGLONG disk = m_volume->GetDiskSectorCount();
    return disk ? disk : m_volume->GetTotalSectors();
}

bool CUnixLabelScanner::ReadOne(BYTE* buffer, ULONGLONG sector)
{
    return m_volume->ReadSectors(buffer, sector, 1) == 1;
}

bool CUnixLabelScanner::Add(const CPartitionEntry& entry)
{
    return m_list->InsertSorted(entry);
}

bool CUnixLabelScanner::TestBootSector(ULONGLONG s, const BYTE* buffer, int readSectors, CPartitionEntry& entry)
{
    if (DetectPartitionAt(*m_volume, s, buffer, entry))
        return true;
    // ext2 keeps its superblock 1,024 bytes in; the probe reads it again
    // only when the magic is there.
    if ((size_t)readSectors * m_volume->m_sectorSize < 2048 || GetLe16(buffer + 1024 + 56) != 0xEF53)
        return false;
    LabelEntry found(s, 0, UNIX_FS_EXT2, Ext2FamilyName(GetLe32(buffer + 1024 + 92), GetLe32(buffer + 1024 + 96)));
    if (!found.ProbeWith(*m_volume, ProbeExt2Superblock, true))
        return false;
    entry.CopyFrom(found.entry);
    return true;
}

bool CUnixLabelScanner::ExamineBootSector(ULONGLONG s, BYTE* buffer, bool& added)
{
    added = false;
    const DWORD ss = m_volume->m_sectorSize;
    const ULONGLONG total = m_volume->GetTotalSectors();
    int count = (int)std::max<DWORD>(1, 2048 / std::max<DWORD>(ss, 1));
    if (total > s)
        count = (int)std::min<ULONGLONG>((ULONGLONG)count, total - s);
    // The boot sector alone when the sectors after it cannot be read.
    if (m_volume->ReadSectors(buffer, s, count) != count) {
        if (count == 1 || !ReadOne(buffer, s))
            return m_passOverUnreadable;
        count = 1;
    }
    CPartitionEntry entry;
    if (TestBootSector(s, buffer, count, entry))
        added = Add(entry);
    return true;
}

LabelScanResult CUnixLabelScanner::ScanDrive(ILabelScanSteps* steps)
{
    const ULONGLONG total = m_volume->GetTotalSectors();
    const ULONGLONG track = m_volume->m_sectorsPerTrack;
    const ULONGLONG step = track * m_volume->m_heads;
    std::vector<BYTE> buffer(std::max<size_t>(m_volume->m_sectorSize, 4096) + 16);
    for (ULONGLONG s = 0; s < total; s += step) {
        bool added;
        if (!m_list->ContainsStart(s)) {
            if (!ExamineBootSector(s, buffer.data(), added))
                return LABEL_SCAN_READ_FAILED;
            if (!added) {
                std::vector<BYTE> sector(buffer.begin(), buffer.begin() + std::max<size_t>(m_volume->m_sectorSize, 512));
                ParseDriveStart(sector.data());
                ParseForeignLabels(s, sector.data());
            }
        }
        if (track && s + track < total && !m_list->ContainsStart(s + track) &&
            !ExamineBootSector(s + track, buffer.data(), added))
            return LABEL_SCAN_READ_FAILED;
        // Starts aligned to 1 MiB inside this cylinder.
        if (step) {
            ULONGLONG end = std::min(total, s + step);
            for (ULONGLONG b = (s / LABEL_SCAN_ALIGNMENT + 1) * LABEL_SCAN_ALIGNMENT; b < end; b += LABEL_SCAN_ALIGNMENT)
                if (b != s + track && !m_list->ContainsStart(b) && !ExamineBootSector(b, buffer.data(), added))
                    return LABEL_SCAN_READ_FAILED;
        }
        if (!m_tableFailureStops)
            m_stop = 0;
        if (steps && steps->AfterCylinder(PercentDone(s, total), m_list->GetCount()))
            m_stop = 1;
        if (step == 0 || s + step < s)
            break;
        if (m_stop == 1)
            return LABEL_SCAN_STOPPED;
    }
    if (step == 0 && (m_volume->m_fsCode == FS_UDF || m_volume->m_fsCode == FS_CDFS)) {
        m_volume->InvalidateSectorCache();
        m_volume->m_sectorSize = 2048;
        buffer.assign(4096 + 16, 0);
        for (ULONGLONG s = 0; s < (ULONGLONG)kCdSectors; ++s) {
            if (m_list->ContainsStart(s))
                continue;
            if (!ReadOne(buffer.data(), s))
                return LABEL_SCAN_READ_FAILED;
            CPartitionEntry entry;
            entry.m_startSector = s;
            if (m_volume->DetectVolumeType(buffer.data(), entry)) {
                entry.m_startSector = s;
                Add(entry);
            }
        }
    }
    return LABEL_SCAN_FINISHED;
}

int CUnixLabelScanner::Scan()
{
    m_stop = 0;
    return ScanFirstSector();
}

int CUnixLabelScanner::ScanFirstSector()
{
    std::vector<BYTE> buffer(std::max<size_t>(m_volume->m_sectorSize, 4096) + 16);
    bool added;
    if (!ExamineBootSector(0, buffer.data(), added))
        return 0;
    if (!added) {
        std::vector<BYTE> sector(buffer.begin(), buffer.begin() + std::max<size_t>(m_volume->m_sectorSize, 512));
        ParseDriveStart(sector.data());
        ParseForeignLabels(0, sector.data());
    }
    const ULONGLONG track = m_volume->m_sectorsPerTrack;
    if (track && track < m_volume->GetTotalSectors() && !m_list->ContainsStart(track))
        ExamineBootSector(track, buffer.data(), added);
    return 1;
}

void CUnixLabelScanner::ParseForeignLabels(ULONGLONG s, const BYTE* sector)
{
    if (GetLe16(sector + 510) == kMbrSignature)
        ParseForeignMbrEntries(sector);
    if (GetBe16(sector + 508) == kSunMagic)
        ParseSunLabel(sector);
    if (m_volume->m_sectorSize < 512)
        return;
    ParseBsdLabelBlock(sector, 512);
    std::vector<BYTE> next(m_volume->m_sectorSize);
    if (ReadOne(next.data(), s + 1))
        ParseBsdLabelBlock(next.data(), 512);
    // The volume-group records lie at fixed sectors of the disk.
    if (s == 0) {
        ParseAixLvm();
        ParseHpuxLvm();
    }
}

int CUnixLabelScanner::ParseDriveStart(const BYTE* sector)
{
    if (CUnixVolumeInfo* info = GetUnixInfo(*m_volume))
        info->flags &= ~UNIX_FLAG_SWAPPED;
    return ParseMbr(sector) == 1;
}

bool CUnixLabelScanner::IsExtendedPartitionType(BYTE type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool CUnixLabelScanner::IsPlausibleMbr(const BYTE* sector)
{
    if (GetLe16(sector + 510) != kMbrSignature)
        return false;
    for (int i = 0; i < 4; ++i) {
        BYTE type = sector[446 + 16 * i + 4];
        if (type > 0x20 && type != 0x42 && type != 0x82 && type != 0x83 && type != 0x85)
            return false;
    }
    return true;
}

int CUnixLabelScanner::ParseMbr(const BYTE* sector)
{
    if (!IsPlausibleMbr(sector))
        return 0;
    for (int i = 0; i < 4; ++i) {
        const BYTE* e = sector + 446 + 16 * i;
        DWORD start = GetLe32(e + 8), count = GetLe32(e + 12);
        if (count == 0)
            continue;
        if (e[4] == 0x42)
            WalkDynamicPartition(start);
        else if (IsExtendedPartitionType(e[4]))
            WalkExtendedPartition(start);
        else
            AddPrimaryPartition(e[4], start, count);
    }
    return 1;
}

int CUnixLabelScanner::AddPrimaryPartition(BYTE type, ULONGLONG start, ULONGLONG count)
{
    if (m_list->ContainsStart(start))
        return 1;
    const DWORD ss = m_volume->m_sectorSize;
    int sectors = (int)std::max<DWORD>(1, 2048 / std::max<DWORD>(ss, 1));
    std::vector<BYTE> buffer((size_t)sectors * ss + 16);
    if (m_volume->ReadSectors(buffer.data(), start, sectors) != sectors) {
        if (!ReadOne(buffer.data(), start)) {
            m_stop = 1;
            return 0;
        }
        sectors = 1;
    }
    CPartitionEntry entry;
    bool recognised = TestBootSector(start, buffer.data(), sectors, entry);
    // A Linux partition is listed only as the ext2 volume it holds.
    if (type == 0x83 && !(recognised && entry.m_fsCode == UNIX_FS_EXT2))
        return 0;
    if (recognised) {
        Add(entry);
        return 1;
    }
    if (m_listUnrecognised) {
        entry.Clear();
        entry.m_startSector = start;
        entry.m_sectorCount = count;
        Add(entry);
    }
    return 0;
}

int CUnixLabelScanner::WalkExtendedPartition(ULONGLONG base)
{
    // An explicit stack of records still to read, and the records read: a
    // chain that leads back to a record ends there.
    std::vector<ULONGLONG> pending{base};
    std::unordered_set<ULONGLONG> visited;
    std::vector<BYTE> sector(std::max<size_t>(m_volume->m_sectorSize, 512));
    int result = 1;
    while (!pending.empty()) {
        ULONGLONG c = pending.back();
        pending.pop_back();
        if (!visited.insert(c).second || visited.size() > kMaxExtendedRecords)
            continue;
        if (!ReadOne(sector.data(), c)) {
            m_stop = 1;
            result = 0;
            continue;
        }
        if (GetLe16(sector.data() + 510) != kMbrSignature) {
            result = c == base ? 0 : result;
            continue;
        }
        std::vector<ULONGLONG> links;
        for (int i = 0; i < 4; ++i) {
            const BYTE* e = sector.data() + 446 + 16 * i;
            DWORD start = GetLe32(e + 8), count = GetLe32(e + 12);
            if (count == 0)
                continue;
            if (IsExtendedPartitionType(e[4])) {
                // Links count from the outermost extended partition; a link
                // to 0 is no link.
                if (start != 0)
                    links.push_back(base + start);
            } else {
                AddPrimaryPartition(e[4], c + start, count);
            }
        }
        // Later links are read later: the stack takes them in reverse.
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            pending.push_back(*it);
    }
    return result;
}

int CUnixLabelScanner::WalkDynamicPartition(ULONGLONG start)
{
    const ULONGLONG disk = DiskSectors();
    const DWORD ss = m_volume->m_sectorSize;
    int sectors = (int)std::max<DWORD>(1, 2048 / std::max<DWORD>(ss, 1));
    std::vector<BYTE> buffer((size_t)sectors * ss + 16);
    ULONGLONG s = start;
    while (s < disk) {
        int n = (int)std::min<ULONGLONG>((ULONGLONG)sectors, disk - s);
        if (m_volume->ReadSectors(buffer.data(), s, n) != n) {
            m_stop = 1;
            return 0;
        }
        CPartitionEntry entry;
        if (!TestBootSector(s, buffer.data(), n, entry))
            return 0;
        if (!m_list->ContainsStart(s))
            Add(entry);
        // The NTFS count already holds the backup boot sector after the volume.
        ULONGLONG next = s + entry.m_sectorCount;
        if (entry.m_sectorCount == 0 || next <= s)
            return 1;
        s = next;
    }
    return 1;
}

int CUnixLabelScanner::ParseBsdLabelBlock(const BYTE* block, size_t size)
{
    const size_t label = 64;
    if (size < label + 148 || GetLe32(block + label) != kBsdMagic || GetLe32(block + label + 132) != kBsdMagic)
        return 0;
    DWORD n = GetLe16(block + label + 138);
    for (DWORD i = 0; i < n; ++i) {
        size_t at = label + 148 + 16 * (size_t)i;
        if (at + 16 > size)
            break;
        DWORD count = GetLe32(block + at), offset = GetLe32(block + at + 4);
        if (count == 0)
            continue;
        LabelEntry e(offset, count, UNIX_FS_UFS, "UNIX");
        if (e.ProbeWith(*m_volume, ProbeUfsSuperblock, false))
            Add(e.entry);
    }
    return 1;
}

int CUnixLabelScanner::ParseSunLabel(const BYTE* sector)
{
    if (GetBe16(sector + 508) != kSunMagic)
        return 0;
    ULONGLONG heads = GetBe16(sector + 436), track = GetBe16(sector + 438);
    for (int i = 0; i < 8; ++i) {
        const BYTE* p = sector + 444 + 8 * i;
        ULONGLONG cylinder = GetBe32(p);
        DWORD count = GetBe32(p + 4);
        if (count == 0)
            continue;
        LabelEntry e(cylinder * heads * track, count, UNIX_FS_UFS, "UNIX");
        if (e.ProbeWith(*m_volume, ProbeUfsSuperblock, false))
            Add(e.entry);
    }
    return 1;
}

int CUnixLabelScanner::ParseAixLvm()
{
    const DWORD ss = m_volume->m_sectorSize;
    if (ss < 512 || ss % AIX_PP_ENTRY_SIZE != 0)
        return 0;
    std::vector<BYTE> b(ss);
    if (!ReadOne(b.data(), AIX_LVM_RECORD_SECTOR))
        return 0;
    SwapAixLvmRecord(1, b.data());
    if (!IsAixLvmRecord(b.data()))
        return 0;
    LONG p = (LONG)((1u << GetLe16(b.data() + 46)) / ss);
    ULONGLONG vgda = GetLe32(b.data() + 28);
    if (p <= 0)
        return 0;
    if (!ReadOne(b.data(), vgda))
        return 0;
    SwapAixVgdaHeader(1, b.data());
    if (!ReadOne(b.data(), vgda + 1))
        return 0;
    const ULONGLONG pv = vgda + 17;
    if (!ReadOne(b.data(), pv))
        return 0;
    SwapAixPvHeader(1, b.data());
    const DWORD n = GetLe16(b.data() + 16);
    const ULONGLONG disk = DiskSectors();
    ULONGLONG loaded = pv;
    for (DWORD j = 0; j < n; ++j) {
        ULONGLONG start = AIX_DATA_AREA_START + (ULONGLONG)j * (ULONGLONG)p;
        // Entries past the disk's end describe no partition of this disk.
        if (start >= disk)
            break;
        ULONGLONG sector;
        DWORD offset;
        AixPpEntryPosition(pv, j, ss, sector, offset);
        if (sector != loaded) {
            if (!ReadOne(b.data(), sector))
                return 0;
            loaded = sector;
        }
        BYTE entry[AIX_PP_ENTRY_SIZE];
        memcpy(entry, b.data() + offset, sizeof entry);
        SwapAixPpEntry(1, entry);
        if (GetLe16(entry + 6) != 1)
            continue;
        LabelEntry e(start, (ULONGLONG)n * (ULONGLONG)p, UNIX_FS_JFS, "UNIX(AIX)");
        e.entry.m_lvNumber = GetLe16(entry);
        if (e.ProbeWith(*m_volume, ProbeJfsSuperblock, true)) {
            e.entry.m_groupKind = 8;
            Add(e.entry);
        }
    }
    return 1;
}

int CUnixLabelScanner::ParseHpuxLvm()
{
    const DWORD ss = m_volume->m_sectorSize;
    if (ss != 512)
        return 0;
    std::vector<BYTE> b(ss);
    if (!ReadOne(b.data(), kHpuxRecordSector) || memcmp(b.data(), "LVMREC01", 8) != 0)
        return 0;
    SwapLvmRecord(1, b.data());
    ULONGLONG size = (ULONGLONG)GetLe32(b.data() + 24) * 2;
    ULONGLONG pvs = (ULONGLONG)GetLe32(b.data() + 48) * 2;
    ULONGLONG data = (ULONGLONG)GetLe32(b.data() + 72) * 2;
    ULONGLONG extent = (ULONGLONG)GetLe32(b.data() + 80) * 2;
    if (!ReadOne(b.data(), pvs + 2))
        return 0;
    ULONGLONG sector = pvs + 10;
    if (!ReadOne(b.data(), sector))
        return 0;
    SwapLvmMapHeader(1, b.data());
    const DWORD n = GetLe16(b.data() + 8);
    const ULONGLONG disk = DiskSectors();
    size_t slot = 4; // the 16-byte header takes the first four slots
    for (DWORD j = 0; j < n; ++j) {
        if (slot == 128) {
            if (!ReadOne(b.data(), ++sector))
                return 0;
            slot = 0;
        }
        BYTE entry[4];
        memcpy(entry, b.data() + slot * 4, 4);
        ++slot;
        ULONGLONG start = data + (ULONGLONG)j * extent;
        if (start >= disk)
            break;
        SwapLvmMapEntry(1, entry);
        if (GetLe16(entry + 2) != 0)
            continue;
        LabelEntry e(start, size, UNIX_FS_UFS, "UNIX(HP)");
        e.entry.m_groupKind = 9;
        e.entry.m_lvNumber = GetLe16(entry);
        if (!e.ProbeWith(*m_volume, ProbeUfsSuperblock, true)) {
            e = LabelEntry(start, size, UNIX_FS_VXFS, "VXFS");
            e.entry.m_groupKind = 9;
            e.entry.m_lvNumber = GetLe16(entry);
            if (!e.ProbeWith(*m_volume, ProbeVxfsSuperblock, true))
                continue;
        }
        Add(e.entry);
    }
    return 1;
}

int CUnixLabelScanner::ParseSolarisVtoc(ULONGLONG b)
{
    std::vector<BYTE> s(std::max<size_t>(m_volume->m_sectorSize, 512));
    if (!ReadOne(s.data(), b + 1))
        return 0;
    if (GetLe32(s.data() + 12) != kVtocSanity || GetLe32(s.data() + 16) != 1)
        return 0;
    for (int i = 0; i < 8; ++i) {
        const BYTE* p = s.data() + 72 + 12 * i;
        DWORD start = GetLe32(p + 4), count = GetLe32(p + 8);
        if (count == 0)
            continue;
        LabelEntry e(b + start, count, UNIX_FS_UFS, "SUN X86");
        if (e.ProbeWith(*m_volume, ProbeUfsSuperblock, false))
            Add(e.entry);
    }
    return 1;
}

int CUnixLabelScanner::ParseBsdSlice(ULONGLONG b, BYTE type)
{
    std::vector<BYTE> s(std::max<size_t>(m_volume->m_sectorSize, 512));
    if (!ReadOne(s.data(), b + 1) || GetLe32(s.data()) != kBsdMagic)
        return 0;
    DWORD n = std::min<DWORD>(type == 0xA6 ? 16 : 8, GetLe16(s.data() + 138));
    for (DWORD i = 0; i < n; ++i) {
        const BYTE* p = s.data() + 148 + 16 * i;
        if (p[12] == 0)
            continue;
        LabelEntry e(GetLe32(p + 4), GetLe32(p), UNIX_FS_UFS, "BSD");
        if (e.ProbeWith(*m_volume, ProbeUfsSuperblock, false))
            Add(e.entry);
    }
    return 1;
}

int CUnixLabelScanner::ParseUnixwareSlice(ULONGLONG b)
{
    std::vector<BYTE> s(std::max<size_t>(m_volume->m_sectorSize, 512));
    if (!ReadOne(s.data(), b + 29))
        return 0;
    if (GetLe32(s.data() + 4) == kUnixwareMagic && GetLe32(s.data() + 156) == kVtocSanity) {
        // Slice 0 describes the whole disk.
        for (int i = 1; i < 16; ++i) {
            const BYTE* p = s.data() + 216 + 12 * i;
            if (GetLe16(p) == 0)
                continue;
            DWORD start = GetLe32(p + 4), count = GetLe32(p + 8);
            LabelEntry e(start, count, UNIX_FS_UFS, "Unixware");
            if (!e.ProbeWith(*m_volume, ProbeUfsSuperblock, false)) {
                e = LabelEntry(start, count, UNIX_FS_VXFS, "VXFS");
                if (!e.ProbeWith(*m_volume, ProbeVxfsSuperblock, true))
                    continue;
            }
            Add(e.entry);
        }
        return 1;
    }
    if (!ReadOne(s.data(), b + 42))
        return 0;
    if (GetLe16(s.data()) != kScoMagic && (!ReadOne(s.data(), b + 44) || GetLe16(s.data()) != kScoMagic))
        return 0;
    for (int i = 0; i < 16; ++i) {
        const BYTE* p = s.data() + 2 + 8 * i;
        ULONGLONG start = GetLe32(p), count = GetLe32(p + 4);
        if (count == 0)
            break;
        LabelEntry e(b + 2 * start, 2 * count, UNIX_FS_SYSV, "HTFS");
        if (e.ProbeWith(*m_volume, ProbeSysvSuperblock, false))
            Add(e.entry);
    }
    return 1;
}

int CUnixLabelScanner::ParseForeignMbrEntries(const BYTE* mbr)
{
    if (GetLe16(mbr + 510) != kMbrSignature)
        return 0;
    for (int i = 0; i < 4; ++i) {
        const BYTE* e = mbr + 446 + 16 * i;
        DWORD start = GetLe32(e + 8);
        if (GetLe32(e + 12) == 0)
            continue;
        switch (e[4]) {
        case 0xA5:
        case 0xA6:
        case 0xA9: ParseBsdSlice(start, e[4]); break;
        case 0x63: ParseUnixwareSlice(start); break;
        case 0x82: ParseSolarisVtoc(start); break;
        default: break;
        }
    }
    return 1;
}
