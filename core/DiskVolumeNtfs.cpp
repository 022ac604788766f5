// NTFS metadata on the volume: records of the master file table by number and
// by sector, the cluster bitmap and its searches, the upper-case table, and
// the index-record helpers the folder walker uses.
#include "core/DiskVolume.h"

#include "core/DiskVolumeFields.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace {
NtfsFileMaker g_ntfsFileMaker = nullptr;

const DWORD UPCASE_ENTRIES = 256;
// Records read in one call of ReadMftRecords at most.
const DWORD MAX_RECORDS_PER_READ = 4096;
// Bytes of the record window, and how far past the previous request a
// record may lie for the walk to count as going forward.
const DWORD MFT_WINDOW_BYTES = 65536;
const ULONGLONG MFT_WINDOW_STEP = 16;

bool IsBitSet(const std::vector<BYTE>& bits, DWORD k)
{
    return (bits[k / 8] >> (k % 8)) & 1;
}
}

void RegisterNtfsFileMaker(NtfsFileMaker maker)
{
    g_ntfsFileMaker = maker;
}

std::unique_ptr<INtfsFile> MakeNtfsFile()
{
    return g_ntfsFileMaker ? g_ntfsFileMaker() : nullptr;
}

BOOL IsMftRecord(const BYTE* record)
{
    WORD count = GetLe16(record + 6);
    return GetLe32(record) == NTFS_RECORD_SIGNATURE && count >= 2 && count <= 17;
}

LONGLONG NtfsTimeToUnix(ULONGLONG fileTime)
{
    return (LONGLONG)(fileTime / 10000000) - 11644473600LL;
}

BOOL CDiskVolume::LoadMftInode()
{
    // Windows read while the inode's runs were still being collected go too.
    struct Invalidate {
        CDiskVolume& v;
        ~Invalidate() { v.InvalidateMftRecordCache(); }
    } invalidate{*this};
    InvalidateMftRecordCache();
    m_mftInode = MakeNtfsFile();
    if (!m_mftInode)
        return FALSE;
    // The inode is in place while it loads, so that extension records of
    // the MFT itself are found through the part already parsed.
    if (!m_mftInode->Load(this, NTFS_RECORD_MFT)) {
        m_mftInode.reset();
        return FALSE;
    }
    std::unique_ptr<INtfsFile> bitmap = MakeNtfsFile();
    if (!bitmap || !bitmap->Load(this, NTFS_RECORD_BITMAP))
        return TRUE;
    ULONGLONG size = (DWORD)bitmap->GetAttributeSize(NTFS_ATTR_DATA, nullptr);
    // Bits past the last cluster are never asked for; the copy is capped there,
    // and at the source's end when that is known, whatever the boot sector claims.
    ULONGLONG clusters = m_clusterCount;
    if (m_sourceBytes && m_clusterSize && m_logicalVolume == 0 && m_setType == 0) {
        ULONGLONG start = m_partition.m_startSector * m_sectorSize;
        clusters = std::min(clusters, m_sourceBytes > start ? (m_sourceBytes - start) / m_clusterSize + 1 : 0);
    }
    ULONGLONG needed = (clusters + 7) / 8;
    size = std::min<ULONGLONG>(size, (needed + 7) & ~7ull);
    if (size == 0)
        return TRUE;
    try {
        m_clusterBitmap.assign((size_t)size, 0);
    } catch (const std::bad_alloc&) {
        m_clusterBitmap.clear();
        return TRUE;
    }
    m_bitmapBits = (DWORD)std::min<ULONGLONG>(size * 8, 0xFFFFFFFFull);
    bitmap->ReadAttribute(NTFS_ATTR_DATA, nullptr, 0, m_clusterBitmap.data(), (DWORD)size);
    return TRUE;
}

void CDiskVolume::ReadUpcaseTable(INtfsFile& upcase)
{
    m_upcaseTable.assign(UPCASE_ENTRIES, 0);
    m_upcaseCount = UPCASE_ENTRIES;
    BYTE raw[UPCASE_ENTRIES * 2] = {};
    DWORD got = upcase.ReadAttribute(NTFS_ATTR_DATA, nullptr, 0, raw, sizeof raw);
    // Entries the read did not reach map to themselves.
    for (DWORD i = 0; i < UPCASE_ENTRIES; ++i)
        m_upcaseTable[i] = 2 * i + 2 <= got ? GetLe16(raw + 2 * i) : (WORD)i;
}

BOOL CDiskVolume::ReadMftRecordFromMft(ULONGLONG n, BYTE* buffer)
{
    return ReadMftRecords(n, 1, buffer);
}

BOOL CDiskVolume::ReadMftRecords(ULONGLONG n, DWORD count, BYTE* buffer)
{
    if (!m_mftInode || count == 0 || count > MAX_RECORDS_PER_READ)
        return FALSE;
    ULONGLONG recordBytes = m_ntfsRecordBytes;
    if (n > ~0ull / recordBytes / 2)
        return FALSE;
    return m_mftInode->ReadAttribute(NTFS_ATTR_DATA, nullptr, n * recordBytes, buffer,
                                     (DWORD)(count * recordBytes)) != 0;
}

BOOL CDiskVolume::LoadMftRecord(ULONGLONG n, BYTE* buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    if (!m_mftInode || m_firstRecords.empty())
        return FALSE;
    if (n == 0) {
        memcpy(buffer, m_firstRecords.data(), m_ntfsRecordBytes);
        return TRUE;
    }
    ULONGLONG previous = m_mftLastRequest;
    m_mftLastRequest = n;
    bool held;
    BOOL loaded = CopyWindowRecord(n, buffer, held);
    if (held)
        return loaded;
    // A forward walk: the records after n are read with it.
    if (previous != ~0ULL && n > previous && n - previous <= MFT_WINDOW_STEP && n >= m_mftWindowBlockedUntil) {
        if (FillMftWindow(n)) {
            loaded = CopyWindowRecord(n, buffer, held);
            if (held)
                return loaded;
        }
        if (!m_mftInode || m_status == VOLUME_NOT_READY)
            return FALSE;
    }
    if (!ReadMftRecordFromMft(n, buffer))
        return FALSE;
    return ApplyMftUpdateSequence(buffer);
}

void CDiskVolume::InvalidateMftRecordCache()
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    m_mftWindowFirst = 0;
    m_mftWindowCount = 0;
    m_mftLastRequest = ~0ULL;
    m_mftWindowBlockedUntil = 0;
}

BOOL CDiskVolume::CopyWindowRecord(ULONGLONG n, BYTE* buffer, bool& held)
{
    // A window of another record size (geometry set by hand) is no window.
    held = m_mftWindowCount && m_mftWindowRecordBytes == m_ntfsRecordBytes && n >= m_mftWindowFirst &&
           n - m_mftWindowFirst < m_mftWindowCount;
    if (!held)
        return FALSE;
    // Served as a read that came back whole would be.
    m_status = VOLUME_OK;
    size_t i = (size_t)(n - m_mftWindowFirst);
    if (!m_mftWindowValid[i])
        return FALSE;
    memcpy(buffer, m_mftWindow.Data() + i * m_ntfsRecordBytes, m_ntfsRecordBytes);
    ++m_mftCacheHits;
    return TRUE;
}

bool CDiskVolume::FillMftWindow(ULONGLONG n)
{
    m_mftWindowCount = 0;
    const DWORD rb = m_ntfsRecordBytes;
    const DWORD ss = m_sectorSize;
    const DWORD spc = m_sectorsPerCluster;
    // Whole sectors per record and no record across a cluster boundary, so
    // that each record's sectors follow from the sector of its first byte.
    if (m_fsCode != FS_NTFS || !m_mftInode || ss == 0 || spc == 0 || rb < ss || rb % ss != 0 ||
        m_clusterSize != ss * spc || m_clusterSize % rb != 0 || n > ~0ULL / 2)
        return false;
    const DWORD maxRecords = MFT_WINDOW_BYTES / rb;
    if (maxRecords < 2)
        return false;
    const ULONGLONG recordSectors = rb / ss;
    // The sector the plain read of record k starts at, through the same
    // cluster arithmetic; ~0 when the MFT does not map it.
    auto sectorOf = [&](ULONGLONG k) -> ULONGLONG {
        LONGLONG relative = m_mftInode->GetRecordSector(k);
        if (relative < 0 || (ULONGLONG)relative / spc > 0xFFFFFFFFull)
            return ~0ULL;
        return ClusterToSector((DWORD)((ULONGLONG)relative / spc)) + (ULONGLONG)relative % spc;
    };
    const ULONGLONG first = sectorOf(n);
    if (first == ~0ULL)
        return false;
    DWORD count = 1;
    while (count < maxRecords && sectorOf(n + count) == first + count * recordSectors)
        ++count;
    if (count < 2)
        return false;
    try {
        m_mftWindowValid.resize(maxRecords);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (m_mftWindow.Size() != (size_t)maxRecords * rb && !m_mftWindow.Allocate((size_t)maxRecords * rb))
        return false;
    if (!ReadSectorsOnce(m_mftWindow.Data(), first, (int)(count * recordSectors))) {
        m_mftWindowBlockedUntil = n + maxRecords;
        return false;
    }
    for (DWORD i = 0; i < count; ++i)
        m_mftWindowValid[i] = ApplyMftUpdateSequence(m_mftWindow.Data() + (size_t)i * rb) ? 1 : 0;
    m_mftWindowFirst = n;
    m_mftWindowCount = count;
    m_mftWindowRecordBytes = rb;
    return true;
}

BOOL CDiskVolume::LoadMftRecords(ULONGLONG n, DWORD count, BYTE* buffer)
{
    if (!m_mftInode || m_firstRecords.empty() || count == 0)
        return FALSE;
    DWORD recordBytes = m_ntfsRecordBytes;
    DWORD checkFrom = 0;
    if (n == 0) {
        memcpy(buffer, m_firstRecords.data(), recordBytes);
        if (count == 1)
            return TRUE;
        buffer += recordBytes;
        n = 1;
        --count;
    }
    if (!ReadMftRecords(n, count, buffer))
        return FALSE;
    for (DWORD i = checkFrom; i < count; ++i) {
        if (!ApplyMftUpdateSequence(buffer + (size_t)i * recordBytes))
            return FALSE;
    }
    return TRUE;
}

BOOL CDiskVolume::ReadMftRecord(ULONGLONG sector, BYTE* buffer)
{
    int sectors = (int)m_ntfsRecordSectors;
    if (sectors <= 0 || m_ntfsRecordBytes > NTFS_MAX_RECORD_BYTES)
        return FALSE;
    if (ReadSectors(buffer, sector, sectors) != sectors)
        return FALSE;
    return ApplyMftUpdateSequence(buffer);
}

LONGLONG CDiskVolume::GetMftRecordLocation(ULONGLONG n)
{
    if (!m_mftInode)
        return 0;
    return m_mftInode->GetRecordSector(n);
}

ULONGLONG CDiskVolume::GetMftRecordCount(const BYTE* attribute, DWORD attributeLength) const
{
    if (m_ntfsRecordBytes == 0 || attributeLength < 24)
        return 0;
    ULONGLONG size;
    if (attribute[8]) {
        if (attributeLength < 56)
            return 0;
        size = GetLe64(attribute + 48);
    } else {
        size = GetLe32(attribute + 16);
    }
    return size / m_ntfsRecordBytes;
}

ULONGLONG CDiskVolume::GetMftRecordCount()
{
    if (!m_mftInode || m_ntfsRecordBytes == 0)
        return 0;
    return m_mftInode->GetAttributeSize(NTFS_ATTR_DATA, nullptr) / m_ntfsRecordBytes;
}

BOOL CDiskVolume::ReadClusterBytes(DWORD cluster, ULONGLONG offset, DWORD length, BYTE* buffer)
{
    if (length == 0)
        return TRUE;
    if (m_sectorSize == 0)
        return FALSE;
    const DWORD ss = m_sectorSize;
    ULONGLONG sector = ClusterToSector(cluster) + offset / ss;
    DWORD p = (DWORD)(offset % ss);
    // Whole sectors go straight into the caller's buffer, in pieces the
    // sector calls take; a partial first or last sector goes through a copy.
    const DWORD piece = 1024;
    std::vector<BYTE> one;
    while (length > 0) {
        if (p == 0 && length >= ss) {
            DWORD n = std::min(length / ss, piece);
            if (ReadSectors(buffer, sector, (int)n) != (int)n)
                return FALSE;
            buffer += (size_t)n * ss;
            length -= n * ss;
            sector += n;
            continue;
        }
        one.resize(ss);
        if (ReadSectors(one.data(), sector, 1) != 1)
            return FALSE;
        DWORD take = std::min(length, ss - p);
        memcpy(buffer, one.data() + p, take);
        buffer += take;
        length -= take;
        p = 0;
        ++sector;
    }
    return TRUE;
}

// Cluster bitmap.

BOOL CDiskVolume::IsClusterFree(DWORD k) const
{
    if (m_clusterBitmap.empty() || k >= m_bitmapBits)
        return TRUE;
    return !IsBitSet(m_clusterBitmap, k);
}

namespace {
// Nearest cluster after a (or before it) whose bit equals want; 0 when none.
DWORD SearchForward(const std::vector<BYTE>& bits, DWORD bitCount, DWORD last, DWORD a, bool want)
{
    if (bits.empty() || a == 0xFFFFFFFF || a + 1 >= bitCount)
        return 0;
    DWORD k = a + 1;
    const BYTE skip = want ? 0x00 : 0xFF;
    while (k < bitCount && k <= last) {
        if (k % 8 == 0 && bits[k / 8] == skip) {
            k += 8;
            continue;
        }
        if (IsBitSet(bits, k) == want)
            return k;
        ++k;
    }
    return 0;
}

DWORD SearchBackward(const std::vector<BYTE>& bits, DWORD bitCount, DWORD a, bool want)
{
    if (bits.empty() || a == 0 || a >= bitCount)
        return 0;
    const BYTE skip = want ? 0x00 : 0xFF;
    DWORD k = a - 1;
    for (;;) {
        if (k % 8 == 7 && bits[k / 8] == skip) {
            if (k < 8)
                return 0;
            k -= 8;
            continue;
        }
        if (IsBitSet(bits, k) == want)
            return k;
        if (k == 0)
            return 0;
        --k;
    }
}
}

DWORD CDiskVolume::FindNextFreeCluster(DWORD a) const
{
    return SearchForward(m_clusterBitmap, m_bitmapBits, GetLastClusterNumber(), a, false);
}

DWORD CDiskVolume::FindNextUsedCluster(DWORD a) const
{
    return SearchForward(m_clusterBitmap, m_bitmapBits, GetLastClusterNumber(), a, true);
}

DWORD CDiskVolume::FindPrevFreeCluster(DWORD a) const
{
    return SearchBackward(m_clusterBitmap, m_bitmapBits, a, false);
}

DWORD CDiskVolume::FindPrevUsedCluster(DWORD a) const
{
    return SearchBackward(m_clusterBitmap, m_bitmapBits, a, true);
}

// Index records and names.

BOOL CDiskVolume::ApplyIndexUpdateSequence(BYTE* record) const
{
    DWORD size = m_ntfsIndexRecordBytes;
    if (size < 512 || GetLe32(record) != NTFS_INDEX_SIGNATURE)
        return FALSE;
    DWORD count = GetLe16(record + 6);
    if (count == 0)
        return FALSE;
    DWORD k = std::min<DWORD>(count - 1, size / 512);
    // The saved words sit at 42 onward; they must lie inside the first block.
    if (42 + 2 * k > 510)
        return FALSE;
    WORD sequence = GetLe16(record + 40);
    for (DWORD i = 0; i < k; ++i) {
        BYTE* word = record + 512 * i + 510;
        if (GetLe16(word) != sequence)
            return FALSE;
        memcpy(word, record + 42 + 2 * i, 2);
    }
    return TRUE;
}

WORD CDiskVolume::UpcaseChar(WORD c) const
{
    if (!m_upcaseTable.empty())
        return c < m_upcaseCount && c < m_upcaseTable.size() ? m_upcaseTable[c] : c;
    return (WORD)std::towupper((wint_t)c);
}

int CDiskVolume::CompareIndexName(const BYTE* entry, const char* name, int length) const
{
    // The name must lie inside the entry; a longer claim is cut to it.
    DWORD entryLength = GetLe16(entry + 8);
    DWORD nameLength = entry[80];
    if (entryLength < 82)
        nameLength = 0;
    else
        nameLength = std::min<DWORD>(nameLength, (entryLength - 82) / 2);
    const BYTE* chars = entry + 82;
    DWORD i = 0;
    for (;; ++i) {
        bool entryEnded = i >= nameLength;
        bool nameEnded = (int)i >= length;
        if (entryEnded && nameEnded)
            return 0;
        if (entryEnded)
            return -1;
        if (nameEnded)
            return 1;
        WORD e = GetLe16(chars + 2 * i);
        if (e > 0xFF)
            return 1;
        WORD a = UpcaseChar(e);
        WORD b = UpcaseChar((BYTE)name[i]);
        if (a != b)
            return a > b ? 1 : -1;
    }
}
