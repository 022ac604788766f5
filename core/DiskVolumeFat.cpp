// The FAT copies (or the cluster map of other file systems) held in memory,
// their entries, the chain tests and searches, and the chain writers.
#include "core/DiskVolume.h"
#include "core/UnixVolumeServices.h"

#include "core/DiskVolumeFields.h"
#include "core/RawArray.h"
#include "core/RecordLocation.h"
#include "core/VolumeEngine.h"
#include "platform/win32/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// The order of the values matters: GetFatEntry treats kinds up to KIND_FAT32 as real FATs, where
// entries 0 and 1 are reserved, and those above as cluster maps, where they are ordinary clusters.
enum : int {
    KIND_NONE = 0, // code 1 without a FAT12/FAT16 name
    KIND_FAT12 = 12,
    KIND_FAT16 = 16,
    KIND_FAT32 = 32,
    KIND_MAP32 = 33, // cluster map, 4 bytes per cluster
    KIND_MAP64 = 64, // cluster map, 8 bytes per cluster
};

// Every loaded copy together: far above the FATs of real volumes (a FAT32 of
// 2 TB with 32 KB clusters needs 256 MB a copy), so a damaged boot sector
// cannot make the volume take all memory.
const ULONGLONG kMaxFatBlockBytes = 1ull << 30;
// FAT sectors per read or write call.
const int kFatTransferSectors = 256;
// Chains up to this length are checked for loops against the clusters seen;
// longer ones use a bitmap of every cluster.
const DWORD kShortChain = 256;

// The upper four bits of a FAT32 entry are reserved and not part of the cluster number: 0xF0000005
// reads as cluster 5.
const DWORD kFat32Mask = 0x0FFFFFFF;
}

// Worked out anew on each call from the file system code, the name and the map width, so a change
// of these fields changes at once how the loaded bytes are read. Any width other than 8 counts as
// 4 bytes.
int CDiskVolume::GetFatKind() const
{
    if (m_fsCode == FS_FAT) {
        if (strcmp(m_fsName, "FAT12") == 0)
            return KIND_FAT12;
        if (strcmp(m_fsName, "FAT16") == 0)
            return KIND_FAT16;
        return KIND_NONE;
    }
    if (m_fsCode == FS_FAT32)
        return KIND_FAT32;
    return m_clusterMapEntryWidth == 8 ? KIND_MAP64 : KIND_MAP32;
}

// The pointers lead into m_fatBlock and end with FreeAllocationTables. A copy that is not loaded
// gives null, which the entry functions test for.
BYTE* CDiskVolume::FatCopy(int copy) const
{
    if (copy < 0 || (size_t)copy >= m_fatCopies.size())
        return nullptr;
    return m_fatCopies[(size_t)copy];
}

const BYTE* CDiskVolume::GetFatCopyData(int copy) const
{
    return FatCopy(copy);
}

void CDiskVolume::FreeAllocationTables()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do. The block
    // and the pointers into it must go together.
    std::vector<BYTE>().swap(m_fatBlock);
    std::vector<BYTE*>().swap(m_fatCopies);
    std::vector<BYTE>().swap(m_fatWindow);
    m_fatCopyBytes = 0;
    m_fatWindowFirst = -1;
    m_fatWindowLast = -1;
    m_fatWindowCopy = -1;
}

// The copies lie one after another on the volume, so they are read as one area. With 600 sectors
// the calls take 256, 256 and 88, and a short read fails the whole load.
BOOL CDiskVolume::ReadFatCopies(BYTE* buffer)
{
    ULONGLONG sectors = (ULONGLONG)GetFatCopiesInUse() * m_sectorsPerFat;
    ULONGLONG start = m_partition.m_startSector + m_reservedSectors;
    for (ULONGLONG done = 0; done < sectors;) {
        int n = (int)std::min<ULONGLONG>(sectors - done, kFatTransferSectors);
        if (ReadSectors(buffer + done * m_sectorSize, start + done, n) != n || m_status != VOLUME_OK)
            return FALSE;
        done += (ULONGLONG)n;
    }
    return m_status == VOLUME_OK;
}

BOOL CDiskVolume::LoadAllocationTables()
{
    FreeAllocationTables();
    bool fat = m_fsCode == FS_FAT || m_fsCode == FS_FAT32;
    if (!fat) {
        // TRUE is also the answer when no map is wanted, so success does not mean that there are
        // copies in memory.
        if (m_buildClusterMap != 1 || m_fsCode == FS_NONE)
            return TRUE;
        if (m_sectorSize == 0)
            return FALSE;
        // The cluster map is set up as a single FAT copy with 4-byte entries, which lets the
        // entry, chain and search functions work on it unchanged.
        m_fatCount = 1;
        m_clusterMapEntryWidth = 4;
        ULONGLONG bytes = m_clusterCount * 4;
        if (m_clusterCount > 0xFFFFFFFFull || bytes > kMaxFatBlockBytes)
            return FALSE;
        // Rounded up to whole sectors: 1000 clusters need 4000 bytes, which makes 8 sectors of
        // 512.
        m_sectorsPerFat = (DWORD)((bytes + m_sectorSize - 1) / m_sectorSize);
    }
    int copies = GetFatCopiesInUse();
    if (copies <= 0 || m_sectorsPerFat == 0 || m_sectorSize == 0)
        return FALSE;
    ULONGLONG copyBytes = (ULONGLONG)m_sectorsPerFat * m_sectorSize;
    ULONGLONG blockBytes = copyBytes * (ULONGLONG)copies;
    if (blockBytes > kMaxFatBlockBytes)
        return FALSE;
    // The FAT areas must lie inside the volume.
    if (fat && (ULONGLONG)m_reservedSectors + (ULONGLONG)copies * m_sectorsPerFat > m_totalSectors)
        return FALSE;
    // And on the source, when its end is known: nothing is allocated for
    // sectors that are not there.
    if (fat && m_logicalVolume == 0 && m_setType == 0 &&
        ClipToSourceEnd(m_partition.m_startSector + m_reservedSectors + (ULONGLONG)copies * m_sectorsPerFat - 1, 1) == 0)
        return FALSE;
    try {
        m_fatBlock.assign((size_t)blockBytes, 0);
        m_fatCopies.resize((size_t)copies);
    } catch (const std::bad_alloc&) {
        FreeAllocationTables();
        return FALSE;
    }
    // Set only after the block has its final size, because resizing it later would leave the
    // pointers in m_fatCopies dangling.
    m_fatCopyBytes = (size_t)copyBytes;
    for (int i = 0; i < copies; ++i)
        m_fatCopies[(size_t)i] = m_fatBlock.data() + (size_t)i * m_fatCopyBytes;

    if (fat) {
        if (!ReadFatCopies(m_fatBlock.data())) {
            FreeAllocationTables();
            return FALSE;
        }
        m_fatWindowFirst = -1;
        m_fatWindowLast = -1;
        m_fatWindowCopy = -1;
        try {
            m_fatWindow.assign((size_t)m_sectorSize * 3, 0);
        } catch (const std::bad_alloc&) {
            // Only ReadFatEntryFromDisk needs the window; it answers "bad" without one.
        }
        return TRUE;
    }
    // The block was filled with zeros, so every cluster counts as free until it is marked here.
    BuildNtfsClusterMap();
    // UFS: its metadata areas are in use.
    if (m_fsCode == 7 && GetUnixVolumeServices())
        GetUnixVolumeServices()->MarkMetadataClusters(*this);
    return TRUE;
}

// Gives the area WriteAllocationTables would cover: all FATs of the volume, even if fewer are
// loaded. The start is set even when the result is 0.
ULONGLONG CDiskVolume::GetFatAreaSectors(ULONGLONG& first) const
{
    first = m_partition.m_startSector + m_reservedSectors;
    if (m_fatBlock.empty() || (m_fsCode != FS_FAT && m_fsCode != FS_FAT32))
        return 0;
    return (ULONGLONG)std::max<int>((int)m_fatCount, (int)m_fatCopies.size()) * m_sectorsPerFat;
}

// Writes the loaded copies back in one run and stops at the first failure, leaving what was
// written before it on the disk. The outcome tells how many sectors that was and where it stopped;
// without tables there is nothing to do and the result is TRUE.
BOOL CDiskVolume::WriteAllocationTables(FatWriteOutcome* outcome)
{
    FatWriteOutcome local;
    FatWriteOutcome& out = outcome ? *outcome : local;
    out = FatWriteOutcome();
    if (m_fatBlock.empty() || (m_fsCode != FS_FAT && m_fsCode != FS_FAT32))
        return TRUE;
    ULONGLONG start = m_partition.m_startSector + m_reservedSectors;
    int loaded = (int)m_fatCopies.size();
    const bool gate = IsSourceWriteOpen();
    auto writeArea = [this, gate, &out](const BYTE* data, ULONGLONG sector, ULONGLONG sectors) {
        for (ULONGLONG done = 0; done < sectors;) {
            if (gate) {
                // One sector at a time through the gate, each checked.
                DWORD error = 0;
                if (!WriteSourceSector(data + done * m_sectorSize, sector + done, &error)) {
                    out.failed = true;
                    out.failedSector = sector + done;
                    out.error = error;
                    return false;
                }
                ++out.written;
                ++done;
                continue;
            }
            int n = (int)std::min<ULONGLONG>(sectors - done, kFatTransferSectors);
            // Sectors the write gave up on (skipped) make it a short write.
            SetLastError(ERROR_SUCCESS);
            if (WriteSectors(data + done * m_sectorSize, sector + done, n) != n || m_writeFailures != 0) {
                // Here the failed sector is the first of the block of up to 256, while the gated
                // path above names the exact one.
                out.failed = true;
                out.failedSector = sector + done;
                out.error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
                return false;
            }
            out.written += (ULONGLONG)n;
            done += (ULONGLONG)n;
        }
        return true;
    };
    if (!writeArea(m_fatBlock.data(), start, (ULONGLONG)loaded * m_sectorsPerFat))
        return FALSE;
    // FATs that were not loaded get the content of the first loaded copy, so that all FATs on the
    // volume agree: with two FATs and one loaded, the second area is written from copy 0.
    for (int i = loaded; i < (int)m_fatCount; ++i) {
        if (!writeArea(m_fatBlock.data(), start + (ULONGLONG)i * m_sectorsPerFat, m_sectorsPerFat))
            return FALSE;
    }
    return TRUE;
}

void CDiskVolume::BuildNtfsClusterMap()
{
    // Every used run of the cluster bitmap gets the end-of-chain mark.
    if (m_fsCode != FS_NTFS || m_fatCopies.empty() || m_clusterBitmap.empty())
        return;
    DWORD last = GetLastClusterNumber();
    DWORD mark = GetEndOfChainMark();
    DWORD i = 0;
    // Cluster 0 needs its own test, because the search starts after it and its answer 0 means that
    // no used cluster was found.
    if (IsClusterFree(0) && (i = FindNextUsedCluster(0)) == 0)
        return;
    for (;;) {
        // i is in use: mark up to the next free cluster.
        DWORD f = FindNextFreeCluster(i);
        // An answer of 0 or below i means that no free cluster follows, so the run reaches the
        // last cluster. With clusters 0 to 2 and 5 in use, the first turn marks 0 up to f = 3 and
        // the next starts at 5.
        ULONGLONG end = f == 0 || f < i ? (ULONGLONG)last + 1 : f;
        // Clusters beyond the bitmap count as free.
        end = std::min<ULONGLONG>(end, m_bitmapBits);
        for (ULONGLONG k = i; k < end; ++k)
            SetFatEntryAllCopies((DWORD)k, mark);
        if (end > last || f == 0 || f < i)
            break;
        DWORD next = FindNextUsedCluster(f);
        if (next == 0 || next <= f)
            break;
        i = next;
    }
}

// Entries ---------------------------------------------------------------------

DWORD CDiskVolume::DecodeFatEntry(const BYTE* t, size_t bytes, DWORD k) const
{
    // An entry that would reach past the given bytes reads as 0, the value of a free cluster. For
    // KIND_NONE the entry number itself is returned.
    switch (GetFatKind()) {
    case KIND_FAT12: {
        // Two FAT12 entries share three bytes. Entry 4 starts at byte 6 and takes it plus the low
        // half of byte 7; entry 5 starts at byte 7 and takes its high half plus all of byte 8.
        size_t p = (size_t)k * 3 / 2;
        if (p + 1 >= bytes)
            return 0;
        if (k & 1)
            return (DWORD)(t[p] >> 4) | ((DWORD)t[p + 1] << 4);
        return (DWORD)t[p] | ((DWORD)(t[p + 1] & 0x0F) << 8);
    }
    case KIND_FAT16:
        return (size_t)k * 2 + 2 <= bytes ? GetLe16(t + (size_t)k * 2) : 0;
    case KIND_FAT32:
        return (size_t)k * 4 + 4 <= bytes ? GetLe32(t + (size_t)k * 4) & kFat32Mask : 0;
    case KIND_MAP32:
        return (size_t)k * 4 + 4 <= bytes ? GetLe32(t + (size_t)k * 4) : 0;
    case KIND_MAP64:
        // Only the low 32 bits are returned, as cluster numbers are 32-bit throughout.
        return (size_t)k * 8 + 8 <= bytes ? GetLe32(t + (size_t)k * 8) : 0;
    default:
        return k;
    }
}

DWORD CDiskVolume::GetFatEntry(int copy, DWORD k) const
{
    const BYTE* t = FatCopy(copy);
    // The 0 given here looks the same as a free cluster, so callers to whom the difference matters
    // must check the range first.
    if (!t || k > GetLastClusterNumber() || m_manualSectorsPerCluster)
        return 0;
    int kind = GetFatKind();
    if (kind == KIND_NONE)
        return k;
    if (k < 2 && kind <= KIND_FAT32)
        return GetEndOfChainMark();
    return DecodeFatEntry(t, m_fatCopyBytes, k);
}

// Changes memory only; the disk follows with WriteAllocationTables. A missing copy or a cluster
// past the last is passed over without notice.
void CDiskVolume::SetFatEntry(int copy, DWORD k, DWORD v)
{
    BYTE* t = FatCopy(copy);
    if (!t || k > GetLastClusterNumber() || m_manualSectorsPerCluster)
        return;
    size_t bytes = m_fatCopyBytes;
    switch (GetFatKind()) {
    case KIND_FAT12: {
        size_t p = (size_t)k * 3 / 2;
        if (p + 1 >= bytes)
            return;
        // The shared byte keeps the half that belongs to the neighbour entry. Writing 0xABC to
        // entry 5 puts C in the high half of byte 7 and 0xAB in byte 8.
        if (k & 1) {
            t[p] = (BYTE)((v << 4) | (t[p] & 0x0F));
            t[p + 1] = (BYTE)(v >> 4);
        } else {
            t[p] = (BYTE)v;
            t[p + 1] = (BYTE)((t[p + 1] & 0xF0) | ((v >> 8) & 0x0F));
        }
        break;
    }
    case KIND_FAT16:
        if ((size_t)k * 2 + 2 <= bytes)
            PutLe16(t + (size_t)k * 2, (WORD)v);
        break;
    case KIND_FAT32:
        if ((size_t)k * 4 + 4 <= bytes)
            PutLe32(t + (size_t)k * 4, v & kFat32Mask);
        break;
    case KIND_MAP32:
        if ((size_t)k * 4 + 4 <= bytes)
            PutLe32(t + (size_t)k * 4, v);
        break;
    case KIND_MAP64:
        if ((size_t)k * 8 + 8 <= bytes)
            PutLe64(t + (size_t)k * 8, v);
        break;
    default:
        break;
    }
}

// The result is the number of copies, not a sign that anything was stored: SetFatEntry may have
// ignored the cluster.
int CDiskVolume::SetFatEntryAllCopies(DWORD k, DWORD v)
{
    int n = (int)m_fatCopies.size();
    for (int i = 0; i < n; ++i)
        SetFatEntry(i, k, v);
    return n;
}

// A copy that is not loaded never compares equal. The whole copy is compared, including the bytes
// after the last cluster's entry.
BOOL CDiskVolume::CompareFatCopies(int a, int b) const
{
    const BYTE* x = FatCopy(a);
    const BYTE* y = FatCopy(b);
    return x && y && memcmp(x, y, m_fatCopyBytes) == 0;
}

BOOL CDiskVolume::LoadFatWindow(int copy, DWORD k)
{
    if (m_fatWindow.empty())
        return FALSE;
    // Windows hold whole entries. A FAT12 entry can straddle two sectors, but three sectors of 512
    // bytes hold exactly 1024 entries.
    DWORD entries = 0; // per window
    DWORD sectors = 0;
    switch (GetFatKind()) {
    case KIND_FAT12:
        entries = 2u * m_sectorSize;
        sectors = 3;
        break;
    case KIND_FAT16:
        entries = m_sectorSize / 2u;
        sectors = 1;
        break;
    case KIND_FAT32:
        entries = m_sectorSize / 4u;
        sectors = 1;
        break;
    default:
        break;
    }
    if (entries && copy >= 0 && copy < (int)m_fatCount) {
        // Rounds down to the start of a window: for FAT12 with 512-byte sectors, entry 1500 gives
        // first = 1024 and an offset of 1024 * 3 / 1024 = 3 sectors.
        DWORD first = entries * (k / entries);
        ULONGLONG offset = (ULONGLONG)first * sectors / entries; // sectors into the copy
        if (offset < m_sectorsPerFat && first <= 0x7FFFFFFFu - entries) {
            // The last window of a FAT12 may pass the copy's end: read what is there.
            int n = (int)std::min<ULONGLONG>(sectors, m_sectorsPerFat - offset);
            ULONGLONG sector = m_partition.m_startSector + m_reservedSectors +
                               (ULONGLONG)copy * m_sectorsPerFat + offset;
            memset(m_fatWindow.data(), 0, m_fatWindow.size());
            if (ReadSectors(m_fatWindow.data(), sector, n) == n && m_status == VOLUME_OK) {
                m_fatWindowFirst = (LONG)first;
                m_fatWindowLast = (LONG)(first + entries - 1);
                m_fatWindowCopy = copy;
                return TRUE;
            }
        }
    }
    memset(m_fatWindow.data(), 0xFF, std::min<size_t>(m_fatWindow.size(), m_sectorSize));
    return FALSE;
}

DWORD CDiskVolume::ReadFatEntryFromDisk(int copy, DWORD k)
{
    // Failures are answered with the bad mark and not with 0, so that an unreadable entry is not
    // taken for a free cluster.
    if (m_fatWindow.empty() || m_fatCopies.empty() || copy < 0 || k > GetLastClusterNumber() ||
        m_manualSectorsPerCluster)
        return GetBadClusterMark();
    if (k < 2)
        return GetEndOfChainMark();
    bool inWindow = m_fatWindowCopy == copy && m_fatWindowFirst >= 0 && k >= (DWORD)m_fatWindowFirst &&
                    k <= (DWORD)m_fatWindowLast;
    if (!inWindow && !LoadFatWindow(copy, k))
        return GetBadClusterMark();
    int kind = GetFatKind();
    if (kind != KIND_FAT12 && kind != KIND_FAT16 && kind != KIND_FAT32)
        return GetBadClusterMark();
    // The entry number is made relative to the window. A FAT12 window starts at an even entry, so
    // odd and even entries keep their places in the shared bytes.
    return DecodeFatEntry(m_fatWindow.data(), m_fatWindow.size(), k - (DWORD)m_fatWindowFirst);
}

// Special values --------------------------------------------------------------

BOOL CDiskVolume::IsEndOfChain(DWORD v) const
{
    // FAT12 also ends a chain at 0xFF0. The cluster maps share the FAT32 range, and KIND_NONE has
    // no end mark at all.
    switch (GetFatKind()) {
    case KIND_FAT12:
        return v == 0xFF0 || v >= 0xFF8;
    case KIND_FAT16:
        return v >= 0xFFF8;
    case KIND_NONE:
        return FALSE;
    default:
        return v >= 0x0FFFFFF8;
    }
}

BOOL CDiskVolume::IsBadClusterMark(DWORD v) const
{
    int kind = GetFatKind();
    // KIND_NONE is left out because its mark is 0, which would make each zero value look bad.
    return kind != KIND_NONE && v == GetBadClusterMark();
}

DWORD CDiskVolume::GetEndOfChainMark() const
{
    switch (GetFatKind()) {
    case KIND_FAT12:
        return 0xFF8;
    case KIND_FAT16:
        return 0xFFF8;
    case KIND_NONE:
        return 0;
    default:
        return 0x0FFFFFF8;
    }
}

DWORD CDiskVolume::GetBadClusterMark() const
{
    switch (GetFatKind()) {
    case KIND_FAT12:
        return 0xFF7;
    case KIND_FAT16:
        return 0xFFF7;
    case KIND_NONE:
        return 0;
    default:
        return 0x0FFFFFF7;
    }
}

// The end mark counts as valid, but 0 and the bad mark do not. A loop that tests only this does
// not stop at the end of a chain and needs a count or a test of its own.
BOOL CDiskVolume::IsValidChainValue(DWORD v) const
{
    if (IsBadClusterMark(v))
        return FALSE;
    return IsEndOfChain(v) || (v >= 1 && v <= GetLastClusterNumber());
}

DWORD CDiskVolume::GetNextChainCluster(int copy, DWORD k) const
{
    // An end mark is handed back unchanged, so stepping on from the end stays there. A negative
    // copy means clusters in a row without a FAT, where the next one is k + 1.
    if (IsEndOfChain(k))
        return k;
    if (k > GetLastClusterNumber())
        return GetFirstClusterNumber();
    if (copy < 0)
        return k + 1;
    return GetFatEntry(copy, k);
}

BOOL CDiskVolume::IsFatEntryFree(int copy, DWORD k) const
{
    return GetFatEntry(copy, k) == 0;
}

// Follows the chain from first and reports why it stopped, the value that stopped it, the last
// cluster and the count. A negative copy walks clusters in a row, and a limit of 0 means the whole
// volume. The clusters passed are collected if a list is given, which is emptied first.
FatChainWalk CDiskVolume::WalkFatChain(int copy, DWORD first, DWORD limit, std::vector<DWORD>* clusters) const
{
    FatChainWalk walk;
    DWORD low = GetFirstClusterNumber();
    DWORD last = GetLastClusterNumber();
    if (clusters)
        clusters->clear();
    if (m_clusterCount == 0 || first < low || first > last) {
        walk.end = FAT_CHAIN_OUT_OF_RANGE;
        walk.endValue = first;
        return walk;
    }
    ULONGLONG span = (ULONGLONG)last - low + 1;
    if (limit == 0 || limit > span)
        limit = (DWORD)std::min<ULONGLONG>(span, 0xFFFFFFFFull);

    DWORD recent[kShortChain];
    std::vector<ULONGLONG> seen; // bitmap over every cluster, once the chain is long
    auto visited = [&](DWORD k) {
        // At exactly 256 clusters the array is still complete; the bitmap comes into being with
        // cluster 257.
        if (walk.count <= kShortChain)
            return std::find(recent, recent + walk.count, k) != recent + walk.count;
        return ((seen[(k - low) / 64] >> ((k - low) % 64)) & 1) != 0;
    };
    auto visit = [&](DWORD k) {
        if (walk.count < kShortChain) {
            recent[walk.count] = k;
        } else {
            // The first 256 clusters are carried over, otherwise a loop back to the start of a
            // long chain would be missed. With low = 2, cluster 130 is bit 128, that is bit 0 of
            // word 2.
            if (walk.count == kShortChain) {
                try {
                    seen.assign((size_t)(span / 64 + 1), 0);
                } catch (const std::bad_alloc&) {
                    return false;
                }
                for (DWORD r : recent)
                    seen[(r - low) / 64] |= 1ull << ((r - low) % 64);
            }
            seen[(k - low) / 64] |= 1ull << ((k - low) % 64);
        }
        ++walk.count;
        walk.last = k;
        if (clusters)
            clusters->push_back(k);
        return true;
    };

    visit(first);
    for (;;) {
        DWORD k = walk.last;
        DWORD v = copy < 0 ? k + 1 : GetFatEntry(copy, k);
        walk.endValue = v;
        // The marks are tested before the range, as they would otherwise be reported as plain
        // out-of-range values.
        if (copy >= 0 && IsEndOfChain(v)) {
            walk.end = FAT_CHAIN_END_MARK;
            break;
        }
        if (copy >= 0 && v == 0) {
            walk.end = FAT_CHAIN_FREE;
            break;
        }
        if (copy >= 0 && IsBadClusterMark(v)) {
            walk.end = FAT_CHAIN_BAD;
            break;
        }
        if (v < low || v > last || (copy < 0 && k == last)) {
            walk.end = FAT_CHAIN_OUT_OF_RANGE;
            break;
        }
        // Tested before the limit, so a chain that closes on itself just at the limit is reported
        // as a loop.
        if (visited(v)) {
            walk.end = FAT_CHAIN_LOOP;
            break;
        }
        // Without memory for the loop test the walk stops as at its limit.
        if (walk.count >= limit || !visit(v)) {
            walk.end = FAT_CHAIN_LIMIT;
            break;
        }
    }
    return walk;
}

// Record tests ----------------------------------------------------------------

BOOL CDiskVolume::IsChainComplete(const CRecordLocation& record, int copy) const
{
    if (m_sectorSize == 0)
        return FALSE;
    DWORD cur = record.GetFirstCluster();
    // The length must match the size: 20 sectors with 8 per cluster take 8, 8 and 4, so the end
    // mark has to follow the third cluster and neither an earlier nor a later one.
    ULONGLONG n = BytesToSectors(record.m_size);
    ULONGLONG spc = m_sectorsPerCluster ? m_sectorsPerCluster : 1;
    // A chain longer than the volume's clusters has a loop.
    ULONGLONG steps = 0;
    while (n > 0) {
        if (!IsValidChainValue(cur))
            return FALSE;
        ULONGLONG take = std::min(spc, n);
        cur = GetNextChainCluster(copy, cur);
        if (IsEndOfChain(cur))
            return take == n;
        n -= take;
        if (++steps > m_clusterCount + 1)
            return FALSE;
    }
    // Without an end mark here the chain is longer than the size. A record of size 0 arrives
    // without a step, so its first cluster value itself is tested.
    return IsEndOfChain(cur);
}

// Assumes the file's clusters lie in a row from the first one, and does not follow a chain, since
// freed entries hold no links.
BOOL CDiskVolume::AreFileClustersFree(const CRecordLocation& record, int copy) const
{
    DWORD k = record.GetFirstCluster();
    DWORD last = GetLastClusterNumber();
    LONGLONG n = (LONGLONG)BytesToSectors(record.m_size);
    LONGLONG spc = m_sectorsPerCluster ? m_sectorsPerCluster : 1;
    // The range is tested first because GetFatEntry returns 0 past the last cluster, which would
    // pass as free.
    while (k <= last && GetFatEntry(copy, k) == 0) {
        n -= std::min(spc, n);
        if (n <= 0)
            return TRUE;
        if (k == last)
            break;
        ++k;
    }
    return FALSE;
}

BOOL CDiskVolume::IsFirstClusterFree(const CRecordLocation& record, int copy) const
{
    // An empty file owns no cluster to test, while a directory has one even though its size may be
    // 0.
    if (record.m_size != 0 || record.IsDirectory())
        return GetFatEntry(copy, record.GetFirstCluster()) == 0;
    return FALSE;
}

// Searches --------------------------------------------------------------------

namespace {
// Steps before it tests, so the start cluster comes last, after a full turn. With clusters 2 to 5
// and a start at 4 the order is 5, 2, 3, 4. The result 0 means that none passed.
template <typename Step, typename Test>
DWORD SearchCircle(const CDiskVolume& v, DWORD k, Step step, Test test)
{
    DWORD low = v.GetFirstClusterNumber();
    DWORD last = v.GetLastClusterNumber();
    if (v.m_clusterCount == 0 || last < low)
        return 0;
    ULONGLONG n = (ULONGLONG)last - low + 1;
    for (ULONGLONG i = 0; i < n; ++i) {
        k = step(k);
        if (test(k))
            return k;
    }
    return 0;
}
}

DWORD CDiskVolume::FindNextFreeFatCluster(int copy, DWORD k) const
{
    // A start outside the volume is moved to the last cluster, so that the first step wraps to the
    // first one and the search covers the volume from its beginning.
    if (k < GetFirstClusterNumber() || k > GetLastClusterNumber())
        k = GetLastClusterNumber();
    return SearchCircle(
        *this, k, [this](DWORD c) { return GetNextClusterWrap(c); },
        [this, copy](DWORD c) { return GetFatEntry(copy, c) == 0; });
}

DWORD CDiskVolume::FindNextUsedFatCluster(int copy, DWORD k) const
{
    if (k < GetFirstClusterNumber() || k > GetLastClusterNumber())
        k = GetLastClusterNumber();
    // Used means a valid chain value, so a cluster marked bad is found neither here nor by the
    // search for free ones.
    return SearchCircle(
        *this, k, [this](DWORD c) { return GetNextClusterWrap(c); },
        [this, copy](DWORD c) { return IsValidChainValue(GetFatEntry(copy, c)) != FALSE; });
}

DWORD CDiskVolume::FindPrevFreeFatCluster(int copy, DWORD k) const
{
    // Mirrors the forward search: starting from the first cluster, the first step back leads to
    // the last.
    if (k < GetFirstClusterNumber() || k > GetLastClusterNumber())
        k = GetFirstClusterNumber();
    return SearchCircle(
        *this, k, [this](DWORD c) { return GetPrevClusterWrap(c); },
        [this, copy](DWORD c) { return GetFatEntry(copy, c) == 0; });
}

DWORD CDiskVolume::FindPrevUsedFatCluster(int copy, DWORD k) const
{
    if (k < GetFirstClusterNumber() || k > GetLastClusterNumber())
        k = GetFirstClusterNumber();
    return SearchCircle(
        *this, k, [this](DWORD c) { return GetPrevClusterWrap(c); },
        [this, copy](DWORD c) { return IsValidChainValue(GetFatEntry(copy, c)) != FALSE; });
}

// On NTFS these answer from the cluster bitmap (core/DiskVolumeNtfs.cpp),
// elsewhere from the FAT copy.
BOOL CDiskVolume::IsClusterUnused(int copy, DWORD k) const
{
    return m_fsCode == FS_NTFS ? IsClusterFree(k) : IsFatEntryFree(copy, k);
}

DWORD CDiskVolume::SeekFreeClusterForward(int copy, DWORD k) const
{
    return m_fsCode == FS_NTFS ? FindNextFreeCluster(k) : FindNextFreeFatCluster(copy, k);
}

DWORD CDiskVolume::SeekUsedClusterForward(int copy, DWORD k) const
{
    return m_fsCode == FS_NTFS ? FindNextUsedCluster(k) : FindNextUsedFatCluster(copy, k);
}

DWORD CDiskVolume::SeekFreeClusterBackward(int copy, DWORD k) const
{
    return m_fsCode == FS_NTFS ? FindPrevFreeCluster(k) : FindPrevFreeFatCluster(copy, k);
}

DWORD CDiskVolume::SeekUsedClusterBackward(int copy, DWORD k) const
{
    return m_fsCode == FS_NTFS ? FindPrevUsedCluster(k) : FindPrevUsedFatCluster(copy, k);
}

// Chain writers ---------------------------------------------------------------

BOOL CDiskVolume::FreeEntryChain(int copy, const CRecordLocation& record, DWORD n)
{
    if (!FatCopy(copy))
        return FALSE;
    DWORD cur = record.GetFirstCluster();
    // A first cluster that is already free leaves no chain to follow, and this counts as done.
    if (IsFatEntryFree(copy, cur))
        return TRUE;
    while (n > 0 && IsValidChainValue(cur)) {
        // The link has to be read before the entry is cleared, or the rest of the chain would be
        // lost. It is read from the given copy, but the clearing goes to all copies.
        DWORD next = GetNextChainCluster(copy, cur);
        SetFatEntryAllCopies(cur, 0);
        cur = next;
        --n;
    }
    return TRUE;
}

BOOL CDiskVolume::RebuildEntryChain(int copy, const CRecordLocation& record, DWORD n)
{
    if (!FatCopy(copy))
        return FALSE;
    DWORD cur = record.GetFirstCluster();
    // Only a free first cluster is rebuilt, so a chain that another file may be using now is left
    // alone.
    if (!IsFatEntryFree(copy, cur))
        return TRUE;
    DWORD search = cur;
    while (n > 0 && IsValidChainValue(cur)) {
        // With n = 3, a start at 10 and cluster 11 in use, the links become 10 to 12, 12 to 13 and
        // the end mark at 13. For the last cluster no search is made, and the 0 selects the end
        // mark.
        search = n == 1 ? 0 : FindNextFreeFatCluster(copy, search);
        // Without another free cluster the chain ends here.
        SetFatEntryAllCopies(cur, search ? search : GetEndOfChainMark());
        if (!search)
            break;
        cur = search;
        --n;
    }
    return TRUE;
}

BOOL CDiskVolume::WriteClusterChain(DWORD count, const DWORD* clusters)
{
    if (count == 0 || !clusters || m_fatCopies.empty())
        return FALSE;
    // The list 5, 9, 7 gives 5 to 9, 9 to 7 and the end mark at 7. A refused cluster stops the
    // loop, but the links written before it stay in memory.
    for (DWORD i = 0; i + 1 < count; ++i) {
        if (!IsValidChainValue(clusters[i]))
            return FALSE;
        SetFatEntryAllCopies(clusters[i], clusters[i + 1]);
    }
    SetFatEntryAllCopies(clusters[count - 1], GetEndOfChainMark());
    return TRUE;
}

BOOL CDiskVolume::WriteRunsAsChain(const RunEntry* runs, int runCount)
{
    if (!runs || runCount <= 0)
        return TRUE;
    DWORD last = GetLastClusterNumber();
    bool any = false;
    DWORD prev = 0;
    for (int r = 0; r < runCount; ++r) {
        // The sum of start and length is formed in 64 bits, so a run near the 32-bit limit does
        // not wrap to low clusters.
        ULONGLONG start = (DWORD)runs[r].start;
        ULONGLONG length = (DWORD)runs[r].length;
        // Clusters past the volume's last have no entry: the run stops there.
        for (ULONGLONG c = start; c < start + length && c <= last; ++c) {
            // A link can be written only once the following cluster is known, so each turn links
            // the one before. Runs of 2 clusters at 10 and 1 at 20 give 10 to 11, 11 to 20 and the
            // end mark at 20.
            if (any)
                SetFatEntryAllCopies(prev, (DWORD)c);
            prev = (DWORD)c;
            any = true;
        }
    }
    if (any)
        SetFatEntryAllCopies(prev, GetEndOfChainMark());
    return TRUE;
}

BOOL CDiskVolume::MarkEntryRunsInFat(const CFileRecord& record)
{
    if (m_fatCopies.empty() || !m_engine)
        return FALSE;
    std::vector<RunEntry> runs;
    // An entry without runs is a success that changes nothing; only a failed lookup gives FALSE.
    // The marks go to the copies in memory, not to the disk.
    if (!m_engine->GetEntryRuns(record, runs))
        return FALSE;
    if (!runs.empty())
        WriteRunsAsChain(runs.data(), (int)runs.size());
    return TRUE;
}
