#include "scans/core/LostPartitionSearch.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/NtfsFile.h"
#include "core/PartitionList.h"
#include "core/PageAlignedBuffer.h"
#include "engine/NtfsInode.h"
#include "engine/RecoveryEngine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Marks a start that could not be worked out; 0 can't serve, since a volume may begin at sector 0.
constexpr ULONGLONG kNoStart = ~0ull;
constexpr DWORD kMaxSectorsPerCluster = 1024;
const char kPhysicalPrefix[] = "\\\\.\\PHYSICALDRIVE";
const size_t kPhysicalPrefixLength = 17;
constexpr DWORD kAttrStandardInformation = 0x10;
constexpr DWORD kAttrFileName = 0x30;
constexpr DWORD kAttrData = 0x80;
constexpr DWORD kAttrEnd = 0xFFFFFFFF;

// Compares just the 8-byte base name of a directory entry, so name must be padded with spaces to 8
// characters.
bool IsDotEntry(const BYTE* entry, const char* name)
{
    return memcmp(entry, name, 8) == 0;
}

// False when none of the three tests can find anything in the sector, by
// their own first conditions. Most sectors are passed over on this alone.
bool MayHoldEvidence(const BYTE* sector)
{
    return MayBeVolumeStart(sector) || IsDotEntry(sector, ".       ") || IsMftRecord(sector);
}

} // namespace

// Yields 0 without an engine or volume. That is below 2, the first data cluster, so TestFatFolder
// builds no layout from it.
DWORD GetFatEntryCluster(CRecoveryEngine* engine, const BYTE* entry)
{
    if (!engine || !engine->GetVolume())
        return 0;
    return engine->GetVolume()->GetDirEntryFirstCluster(entry);
}

// Both buffers must hold 512 bytes, as the last range runs from 236 to 511. Bytes outside the
// compared ranges, such as 12 to 19 or 136 to 235, may differ between two sectors that count as
// the same.
BOOL IsSameBootSector(const BYTE* a, const BYTE* b)
{
    for (int at : {0, 4, 8, 20, 24, 28, 32, 36, 40})
        if (GetLe32(a + at) != GetLe32(b + at))
            return FALSE;
    if (GetLe16(a + 54) != GetLe16(b + 54))
        return FALSE;
    return memcmp(a + 72, b + 72, 64) == 0 && memcmp(a + 236, b + 236, 276) == 0;
}

CLostPartitionSearch::CLostPartitionSearch(CRecoveryEngine* engine, CDiskVolume& volume, ILostPartitionHost& host)
    : m_engine(engine), m_volume(volume), m_host(host)
{
}

// Tells whether a folder sits just where a refused layout would put its cluster. With a refused
// start of 1000 and 8 sectors per cluster, a folder at sector 1064 should be cluster 64 / 8 + 2 =
// 10; if it says 10, it is one more trace of that layout.
bool CLostPartitionSearch::IsFatLayoutRefused(const CFatFolderFind& find) const
{
    for (const CRefusedLayout& r : m_refused) {
        // A stored cluster size of 0 must be passed over before the division below, and a start
        // past the folder would wrap the subtraction.
        if (r.kind != LOSTPART_FAT || r.sectorsPerCluster == 0 || find.sector < r.start)
            continue;
        if ((find.sector - r.start) / r.sectorsPerCluster + 2 == (ULONGLONG)find.cluster)
            return true;
    }
    return false;
}

bool CLostPartitionSearch::IsNtfsLayoutRefused(ULONGLONG start, DWORD sectorsPerCluster, DWORD recordSize) const
{
    for (const CRefusedLayout& r : m_refused)
        if (r.kind == LOSTPART_NTFS && r.start == start && r.sectorsPerCluster == (BYTE)sectorsPerCluster &&
            r.recordSize == recordSize)
            return true;
    return false;
}

void CLostPartitionSearch::Refuse(WORD kind, ULONGLONG start, DWORD sectorsPerCluster, DWORD recordSize)
{
    // Entries beyond kMaxRefused are dropped; Search stops once the list is that long.
    if ((int)m_refused.size() < kMaxRefused)
        m_refused.push_back({kind, start, (BYTE)sectorsPerCluster, recordSize});
}

bool CLostPartitionSearch::Ask(CLostPartCandidate& candidate)
{
    return m_host.AskCandidate(candidate) == IDOK;
}

bool CLostPartitionSearch::IsDriveSource() const
{
    const char* path = m_engine ? m_engine->GetSourcePathText() : "";
    // The length leaves out the terminating zero, so a path with a drive number after the prefix
    // matches too.
    return strncmp(path, kPhysicalPrefix, kPhysicalPrefixLength) == 0 || strncmp(path, "$P", 2) == 0;
}

// Gives 0 both when the sector can't be read and when no file system is recognised in it; entry is
// filled in as a side effect.
WORD CLostPartitionSearch::BootFsCodeAt(ULONGLONG s, CPartitionEntry& entry)
{
    std::vector<BYTE> sector(std::max<size_t>(m_volume.m_sectorSize, 512) + 16, 0);
    if (m_volume.ReadSectors(sector.data(), s, 1) != 1)
        return 0;
    entry.m_startSector = s;
    return m_volume.DetectVolumeType(sector.data(), entry) ? entry.m_fsCode : 0;
}

bool CLostPartitionSearch::WasOffered(ULONGLONG start) const
{
    // Covers offers from MFT records as well as from boot sectors, so a boot sector whose start an
    // MFT record already gave is not asked about again.
    for (const Offered& o : m_offered)
        if (o.start == start)
            return true;
    return false;
}

// Returns the start of the volume that the boot sector at s describes, whether s holds the primary
// or the backup. A FAT32 sector found at 69 with 6 at offset 50 gives 63 if sector 63 holds the
// same boot sector. When nothing speaks clearly for the earlier place, s itself is returned.
ULONGLONG CLostPartitionSearch::PrimaryBootStart(const BYTE* sector, ULONGLONG s, const CPartitionEntry& entry)
{
    // FAT32 keeps its copy a few sectors in (16-bit value at 50), NTFS in the
    // sector after the volume (the 64-bit count at 40).
    ULONGLONG back = 0;
    if (entry.m_fsCode == FS_FAT32) {
        back = GetLe16(sector + 50);
        // The FAT32 copy has to lie inside the reserved sectors, whose count is at offset 14.
        if (back == 0 || back == 0xFFFF || back >= GetLe16(sector + 14))
            return s;
    } else if (entry.m_fsCode == FS_NTFS) {
        back = GetLe64(sector + 40);
    } else {
        return s;
    }
    // A distance greater than s would wrap the subtraction to a huge sector number.
    if (back == 0 || back > s)
        return s;
    const size_t size = std::max<size_t>(m_volume.m_sectorSize, 512);
    std::vector<BYTE> other(size + 16, 0);
    // The primary is still there: s holds its copy.
    if (m_volume.ReadSectors(other.data(), s - back, 1) == 1 && IsSameBootSector(sector, other.data()))
        return s - back;
    // The primary is gone: what the layout points at tells which of the two s is.
    auto layoutFits = [&](ULONGLONG start) {
        if (entry.m_fsCode == FS_FAT32) {
            // The first FAT begins with the media byte and three bytes of ones.
            ULONGLONG fat = start + GetLe16(sector + 14);
            return m_volume.ReadSectors(other.data(), fat, 1) == 1 && other[0] == sector[21] && other[1] == 0xFF &&
                   other[2] == 0xFF && (other[3] & 0x0F) == 0x0F;
        }
        const ULONGLONG lcn = GetLe64(sector + 48);
        // The limit on the cluster number keeps the product from overflowing: sector[13] is at
        // most 255, so the product stays below 2^48.
        return lcn < (1ull << 40) && m_volume.ReadSectors(other.data(), start + lcn * sector[13], 1) == 1 &&
               IsMftRecord(other.data());
    };
    // Moves back only if the layout fails at s and fits at s - back. If both or neither fit, the
    // sector found is taken as the primary.
    return !layoutFits(s) && layoutFits(s - back) ? s - back : s;
}

bool CLostPartitionSearch::IsInsideOffered(ULONGLONG s) const
{
    // An empty record marks an offer made from a boot sector; only those carry a real end, which
    // is exclusive. Offers the user declined count as well.
    for (const Offered& o : m_offered)
        if (o.record.empty() && s >= o.start && s < o.end)
            return true;
    return false;
}

// Decides whether an NTFS layout taken from an MFT record would tell the user nothing new. It is
// known if its start or its record was offered before, if the record lies inside an offered
// volume, or if a FAT boot sector stands at the start.
bool CLostPartitionSearch::IsKnownMftLayout(const BYTE* sector, ULONGLONG s, ULONGLONG start)
{
    // The byte compare catches a second copy of a record, such as the one in $MFTMirr, whose
    // different position would otherwise lead to a different start.
    for (const Offered& o : m_offered)
        if (o.record.empty() ? o.start == start : memcmp(o.record.data(), sector, o.record.size()) == 0)
            return true;
    if (IsInsideOffered(s))
        return true;
    CPartitionEntry entry;
    WORD code = BootFsCodeAt(start, entry);
    return code == FS_FAT || code == FS_FAT32;
}

// Returns 0 if the sector is no boot sector, 1 if the host accepted it, and 2 if it was offered
// before or is declined now. On 2 Search skips the other tests for this sector.
int CLostPartitionSearch::TestBootSector(const BYTE* sector, ULONGLONG s, CPartitionEntry& entry)
{
    entry.m_startSector = s;
    if (!m_volume.DetectVolumeType(sector, entry))
        return 0;
    // A backup boot sector stands for its primary, offered once.
    const ULONGLONG start = PrimaryBootStart(sector, s, entry);
    if (WasOffered(start))
        return 2;
    // Recorded before asking, so a declined volume is remembered too. Declined boot sectors don't
    // go through Refuse and so don't count towards kMaxRefused.
    m_offered.push_back({start, start + entry.m_sectorCount, {}});
    entry.m_startSector = start;
    CLostPartCandidate candidate;
    candidate.kind = LOSTPART_BOOT;
    candidate.foundAt = s;
    candidate.start = start;
    candidate.sectorsPerCluster = sector[13];
    candidate.entry = &entry;
    if (!Ask(candidate))
        return 2;
    m_volume.m_partition.CopyFrom(entry);
    m_volume.m_baseSector = entry.m_startSector;
    m_volume.m_partitionFixed = 1;
    m_volume.m_wholeDrive = 1;
    return 1;
}

// Works out a FAT layout from two folder starts. A folder's first sector begins with the entries
// "." and "..", and the "." entry holds the folder's own cluster number, so two sector and cluster
// pairs give both the cluster size and the data start.
int CLostPartitionSearch::TestFatFolder(const BYTE* sector, ULONGLONG s)
{
    if (!IsDotEntry(sector, ".       ") || !IsDotEntry(sector + 32, "..      "))
        return 0;
    int k = m_findCount;
    m_finds[k] = {s, GetFatEntryCluster(m_engine, sector)};
    // The second folder needs a higher cluster than the first, or the division below would get a
    // zero or wrapped divisor. Otherwise the newer find becomes the first and the wait for a
    // partner goes on.
    if (k == 1 && m_finds[1].cluster <= m_finds[0].cluster) {
        m_finds[0] = m_finds[1];
        return 0;
    }
    // A find that fits a refused layout is not counted, so the next find overwrites its slot.
    if (!IsFatLayoutRefused(m_finds[k]))
        ++m_findCount;
    if (m_findCount < 2)
        return 0;
    // The pair is used up whatever comes of it; the next folder starts a new one.
    m_findCount = 0;
    const CFatFolderFind& f0 = m_finds[0];
    const CFatFolderFind& f1 = m_finds[1];
    // For cluster 10 at sector 1064 and cluster 20 at sector 1144, c is 80 / 10 = 8. The first
    // folder then lies (10 - 2) * 8 = 64 sectors into the data area, which gives d = 1000.
    ULONGLONG c = (f1.sector - f0.sector) / (ULONGLONG)(f1.cluster - f0.cluster);
    if (c < 1 || c > kMaxSectorsPerCluster || f0.cluster < 2)
        return 0;
    ULONGLONG t = (ULONGLONG)(f0.cluster - 2) * c;
    if (f0.sector <= t)
        return 0;
    ULONGLONG d = f0.sector - t;
    // Folders of a volume offered by its boot sector confirm it.
    if (IsInsideOffered(d))
        return 0;
    // The data area and at least the two folders' clusters lie inside the volume.
    ULONGLONG total = m_volume.m_totalSectors;
    if (d >= total || (total - d) / c <= (ULONGLONG)(f1.cluster - 2))
        return 0;
    CLostPartCandidate candidate;
    candidate.kind = LOSTPART_FAT;
    candidate.foundAt = s;
    candidate.start = d;
    candidate.sectorsPerCluster = (DWORD)c;
    // An OK is not enough: the candidate must also come back with one of the two FAT kinds,
    // because two folders alone don't tell which it is.
    if (!Ask(candidate) || (candidate.fatKind != FS_FAT && candidate.fatKind != FS_FAT32)) {
        Refuse(LOSTPART_FAT, d, (DWORD)c, 0);
        return 0;
    }
    m_volume.m_manualSectorsPerCluster = (WORD)c;
    m_volume.m_sectorsPerCluster = (WORD)c;
    m_volume.m_manualDataStart = d;
    m_volume.m_clusterCount = (total - d) / c;
    m_volume.m_manualFsCode = (SHORT)candidate.fatKind;
    m_volume.m_fsCode = candidate.fatKind;
    return 1;
}

// Returns 1 for an accepted layout, 0 to go on, and -1 to end the search when locating the layout
// failed and left the volume's status other than VOLUME_OK.
int CLostPartitionSearch::TestMftRecord(const BYTE* sector, ULONGLONG s)
{
    if (!IsMftRecord(sector))
        return 0;
    // The update sequence array holds one number plus one entry per sector, so a count of 3 means
    // 2 sectors, or 1024 bytes with 512-byte sectors. The size has to be set here because
    // LocateNtfsFromMftRecord reads it from m_volume.
    const DWORD recordSectors = GetLe16(sector + 6) - 1u;
    m_volume.m_ntfsRecordSectors = recordSectors;
    m_volume.m_ntfsRecordBytes = (DWORD)m_volume.m_sectorSize * recordSectors;
    WORD c = 0;
    ULONGLONG start = kNoStart;
    if (!LocateNtfsFromMftRecord(s, c, start))
        return m_volume.m_status != VOLUME_OK ? -1 : 0;
    const bool ownStart = start != kNoStart;
    // Only the $MFT's own record yields a start. For other records a drive falls back on its base
    // sector or, if that is 0, on one track in; other sources are taken to begin at sector 0.
    if (start == kNoStart) {
        if (IsDriveSource())
            start = m_volume.m_baseSector ? m_volume.m_baseSector : m_volume.m_sectorsPerTrack;
        else
            start = 0;
    }
    const DWORD recordSize = m_volume.m_ntfsRecordBytes;
    // A record other than the $MFT's gives no start: the guess adds nothing
    // once an $MFT record gave a layout of its cluster and record size.
    const std::pair<DWORD, DWORD> shape{c, recordSize};
    const bool shapeOffered =
        std::find(m_mftLayouts.begin(), m_mftLayouts.end(), shape) != m_mftLayouts.end();
    if (c < 1 || c > kMaxSectorsPerCluster || IsNtfsLayoutRefused(start, c, recordSize) ||
        (!ownStart && shapeOffered) || IsKnownMftLayout(sector, s, start))
        return 0;
    // The stored sector marks this as an MFT offer and lets IsKnownMftLayout recognise copies of
    // it. The end of 0 is never used, as IsInsideOffered skips offers with a record.
    m_offered.push_back({start, 0, std::vector<BYTE>(sector, sector + m_volume.m_sectorSize)});
    if (ownStart && !shapeOffered)
        m_mftLayouts.push_back(shape);
    CLostPartCandidate candidate;
    candidate.kind = LOSTPART_NTFS;
    candidate.foundAt = s;
    candidate.start = start;
    candidate.sectorsPerCluster = c;
    candidate.recordSize = recordSize;
    const ULONGLONG total = m_volume.m_totalSectors;
    // The host gets the candidate by reference and may change it, so its values are checked again
    // before use, which also rules out a division by zero below.
    if (!Ask(candidate) || candidate.sectorsPerCluster < 1 || candidate.sectorsPerCluster > kMaxSectorsPerCluster ||
        candidate.start >= total) {
        // Stores the derived values rather than the host's, since later records are checked by
        // what is derived from them.
        Refuse(LOSTPART_NTFS, start, c, recordSize);
        return 0;
    }
    const WORD spc = (WORD)candidate.sectorsPerCluster;
    m_volume.m_manualSectorsPerCluster = spc;
    m_volume.m_sectorsPerCluster = spc;
    m_volume.m_manualDataStart = candidate.start;
    m_volume.m_clusterCount = (total - candidate.start) / spc;
    m_volume.m_manualFsCode = FS_NTFS;
    m_volume.m_fsCode = FS_NTFS;
    m_volume.m_mftCluster = s >= candidate.start ? (s - candidate.start) / spc : 0;
    m_volume.m_manualRecordSectors = m_volume.m_ntfsRecordSectors;
    m_volume.m_manualRecordBytes = m_volume.m_ntfsRecordBytes;
    return 1;
}

// Derives the cluster size from the record's $DATA attribute and, for the $MFT's own record, the
// volume start from its first run. FALSE means the record is unusable. TRUE may still leave start
// at kNoStart or the cluster size at 0, and the caller has to handle both.
BOOL CLostPartitionSearch::LocateNtfsFromMftRecord(ULONGLONG s, WORD& sectorsPerCluster, ULONGLONG& start)
{
    sectorsPerCluster = 0;
    start = kNoStart;
    const DWORD size = m_volume.m_ntfsRecordBytes;
    if (size < 48 || size > NTFS_MAX_RECORD_BYTES)
        return FALSE;
    std::vector<BYTE> record(size + 1024, 0);
    if (!m_volume.ReadMftRecord(s, record.data()))
        return FALSE;
    const BYTE* r = record.data();
    const BYTE* data = nullptr;
    const BYTE* name = nullptr;
    DWORD dataLength = 0, nameLength = 0;
    bool standard = false;
    DWORD at = GetLe16(r + 20);
    for (;;) {
        // Type and length take 8 bytes, so these must lie inside the record before they are read.
        if (at + 8 > size)
            return FALSE;
        DWORD type = GetLe32(r + at);
        if (type == kAttrEnd)
            break;
        DWORD length = GetLe32(r + at + 4);
        // A zero length would keep the loop on one attribute forever, and one past the record's
        // end would lead reads out of the buffer.
        if (length == 0 || length > size - at)
            return FALSE;
        if (type == kAttrData && !data) {
            data = r + at;
            dataLength = length;
        } else if (type == kAttrFileName && !name) {
            name = r + at;
            nameLength = length;
        } else if (type == kAttrStandardInformation) {
            standard = true;
        }
        at += length;
        if (at >= size)
            return FALSE;
    }
    // Byte 8 is the non-resident flag: the data must lie out in clusters, while the name must be
    // held in the record itself.
    if (!data || !name || !standard || data[8] == 0 || name[8] != 0)
        return FALSE;
    // A non-resident header reaches to its allocated size (bytes 40 to 47).
    if (dataLength < 64 || nameLength < 24)
        return FALSE;
    ULONGLONG firstVcn = GetLe64(data + 16), lastVcn = GetLe64(data + 24);
    // The count is also 0 when the range runs from 0 to the all-ones value, as the addition wraps;
    // the next check rejects that along with reversed ranges.
    ULONGLONG clusters = lastVcn < firstVcn ? 0 : lastVcn - firstVcn + 1;
    if (clusters == 0)
        return FALSE;
    const ULONGLONG unit = (ULONGLONG)m_volume.m_sectorSize * clusters;
    if (clusters > (~0ull) / m_volume.m_sectorSize)
        return TRUE;
    // Allocated bytes divided by the bytes that many one-sector clusters would take. With 64
    // clusters, 262144 bytes and 512-byte sectors this is 262144 / 32768 = 8.
    sectorsPerCluster = (WORD)(GetLe64(data + 40) / unit);
    // The $FILE_NAME value: its name (length at 64, UTF-16 at 66) inside the attribute.
    DWORD valueOffset = GetLe16(name + 20);
    // From here on a failed check returns TRUE, since the cluster size is already known and only
    // the start stays open.
    if ((ULONGLONG)valueOffset + 66 + 8 > nameLength)
        return TRUE;
    const BYTE* value = name + valueOffset;
    static const BYTE kMftName[8] = {'$', 0, 'M', 0, 'F', 0, 'T', 0};
    if (value[64] != 4 || memcmp(value + 66, kMftName, 8) != 0)
        return TRUE;
    DWORD runOffset = GetLe16(data + 32);
    if (runOffset >= dataLength)
        return TRUE;
    const BYTE* cursor = data + runOffset;
    DWORD length = 0, lcn = 0;
    int sparse = 0;
    if (ParseMappingPair(cursor, data + dataLength, length, lcn, sparse) != 0 || sparse)
        return TRUE;
    // The $MFT's record is the first in its own data, so it sits at the first run's cluster. Found
    // at sector 6293504 with run cluster 786432 and 8 sectors per cluster, it gives 6293504 -
    // 6291456 = 2048 as the start.
    ULONGLONG offset = (ULONGLONG)lcn * sectorsPerCluster;
    if (offset <= s)
        start = s - offset;
    return TRUE;
}

int CLostPartitionSearch::Search(ULONGLONG first, ULONGLONG last)
{
    if (first > last) {
        m_host.ShowMessage(IDS_LOST_RANGE_REVERSED);
        return IDCANCEL;
    }
    const size_t sectorSize = m_volume.m_sectorSize ? m_volume.m_sectorSize : 512;
    const size_t unit = std::max<size_t>(sectorSize, 4096);
    // Whole chunks of 128 per read, and past the read as many zeros as a
    // buffer of 138 units holds past one chunk.
    const int readSectors = kChunkSectors * (int)std::max<size_t>(1, kReadBytes / sectorSize / kChunkSectors);
    const size_t zeros = unit * 138 - sectorSize * kChunkSectors;
    CPageAlignedBuffer buffer;
    if (!buffer.Allocate(sectorSize * readSectors + zeros)) {
        m_host.ShowMessage(IDS_LOST_NO_MEMORY);
        return IDCANCEL;
    }
    CPartitionEntry entry;
    m_refused.clear();
    m_offered.clear();
    m_mftLayouts.clear();
    m_findCount = 0;
    int chunk = 0;
    int usable = 0; // sectors of the read that whole chunks of it cover
    for (ULONGLONG s = first;; ++s) {
        if (chunk == usable && chunk != 0)
            return IDCANCEL; // the chunk that fell short
        if (chunk == 0) {
            int n = (int)std::min<ULONGLONG>(readSectors, last - s + 1);
            memset(buffer.Data() + sectorSize * n, 0, sectorSize * (readSectors + 1 - n));
            const int got = m_volume.ReadSectors(buffer.Data(), s, n);
            usable = got >= n ? n : got / kChunkSectors * kChunkSectors;
            if (usable == 0)
                return IDCANCEL;
            // A chunk cut short reads as zeros from its end, as when read alone.
            if (usable < n)
                memset(buffer.Data() + sectorSize * usable, 0, sectorSize);
        }
        const BYTE* sector = buffer.Data() + sectorSize * chunk;
        int found = 0;
        if (MayHoldEvidence(sector)) {
            found = TestBootSector(sector, s, entry);
            if (found == 0)
                found = TestFatFolder(sector, s);
            if (found == 0 && !(IsDotEntry(sector, ".       ") && IsDotEntry(sector + 32, "..      ")))
                found = TestMftRecord(sector, s);
        }
        if (found == 1)
            return IDOK;
        if (found < 0)
            return IDCANCEL;
        // found 2: a boot sector refused; the sector is done with.
        m_host.ShowPosition(s);
        m_host.Pump();
        if (m_host.IsCancelRequested() || (int)m_refused.size() >= kMaxRefused)
            return IDCANCEL;
        chunk = (chunk + 1) % readSectors;
        if (s == last)
            break;
    }
    return IDCANCEL;
}
