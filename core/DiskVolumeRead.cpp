// The read and write path of the volume: cache, routes by source kind and the
// per-sector retry with the bad-sector question.
#include "core/DiskVolume.h"
#include "core/MemberDisk.h"

#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
const UINT IDS_BAD_SECTOR = 51248;
// Size of the read-ahead window: 128 sectors of 512 bytes or 32 of 2,048. GetReadAheadSectors
// refuses requests larger than this.
const DWORD READ_AHEAD_BYTES = 65536;
}

// Zero means the link is usable or not needed; callers treat any other value as lost. Sources that
// are not remote give zero without a look at the engine.
int CDiskVolume::IsRemoteLinkLost() const
{
    if (m_sourceKind != SOURCE_REMOTE)
        return 0;
    return (m_engine && m_engine->HasRemoteLink()) ? 0 : 2;
}

// Returns the number of sectors delivered, which may be fewer than n, with the reason in m_status.
// The lock is recursive, so a thread already inside the volume may read again. Only a plain volume
// goes through the sector cache; spanned sets and logical volumes take their own routes.
int CDiskVolume::ReadSectors(BYTE* buffer, ULONGLONG s, int n)
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    if (IsRemoteLinkLost()) {
        m_status = VOLUME_LINK_LOST;
        return 0;
    }
    if (n <= 0)
        return 0;
    if (m_logicalVolume == 0 && m_setType == 0)
        return ReadSectorsCached(buffer, s, n);
    if (m_logicalVolume == 0 && m_setType == 3)
        return ReadSpannedSectors(buffer, s, n);
    if (m_logicalVolume != 0 && m_setType != 3 && m_lpCount != 0)
        return ReadLogicalVolumeSectors(buffer, s, n);
    // Mapped sets and logical volumes are read through their map, which this
    // volume does not hold: no route (status 3).
    return ReadMemberSectors(0, buffer, s, n);
}

// Treats the members as one run of sectors laid end to end. With members of 1,000 and 500 sectors,
// a request for 20 from sector 990 reads 10 from the end of the first and 10 from sector 0 of the
// second.
int CDiskVolume::ReadSpannedSectors(BYTE* buffer, ULONGLONG s, int n)
{
    // Set in advance, so that a start beyond the last member reports failure. A member read
    // replaces it.
    m_status = VOLUME_FAILED;
    const size_t count = m_memberDisks.size();
    size_t i = 0;
    while (i < count && s >= m_memberDisks[i]->GetTotalSectors()) {
        s -= m_memberDisks[i]->GetTotalSectors();
        ++i;
    }
    if (i == count)
        return 0;
    ULONGLONG size = m_memberDisks[i]->GetTotalSectors();
    if (s + (ULONGLONG)n <= size)
        return ReadMemberSectors((int)i + 1, buffer, s, n);
    int k = (int)(size - s);
    int done = ReadMemberSectors((int)i + 1, buffer, s, k);
    // A short first part ends the request. Reading on would leave a gap that the returned count
    // could not express.
    if (done != k)
        return done;
    if (i + 1 == count)
        return done;
    // A request never spans more than two members.
    ULONGLONG next = m_memberDisks[i + 1]->GetTotalSectors();
    int rest = (int)std::min<ULONGLONG>((ULONGLONG)(n - k), next);
    return done + ReadMemberSectors((int)i + 2, buffer + (size_t)k * m_sectorSize, 0, rest);
}

// Members are numbered from 1; 0 stands for the volume's own device and is valid only without a
// set or logical volume. Combinations that match no route give VOLUME_NO_ROUTE and read nothing.
int CDiskVolume::ReadMemberSectors(int member, BYTE* buffer, ULONGLONG s, int n)
{
    if (m_memberDisks.empty()) {
        if (member == 0 && m_setType == 0 && m_logicalVolume == 0)
            return ReadSectorsDirect(buffer, s, n);
        // A logical volume on the volume's own disk.
        if (member == 1 && m_setType == 0 && m_logicalVolume != 0)
            return ReadSectorsDirect(buffer, s, n);
        m_status = VOLUME_NO_ROUTE;
        return 0;
    }
    if (member <= 0 || (size_t)member > m_memberDisks.size() || n <= 0) {
        m_status = VOLUME_NO_ROUTE;
        return 0;
    }
    CMemberDisk* disk = m_memberDisks[(size_t)member - 1];
    // Members share the set's sector size; a member of another size cannot be placed.
    if (disk->GetSectorSize() != m_sectorSize) {
        m_status = VOLUME_FAILED;
        return 0;
    }
    // The transfer functions share one signature with no place for a disk, so the member is handed
    // to MemberReadTransfer through this field. It is valid only during the call and relies on the
    // caller holding the I/O lock.
    m_retryMember = disk;
    int done = TransferRetry(buffer, nullptr, s, n, false, &CDiskVolume::MemberReadTransfer);
    m_retryMember = nullptr;
    return done;
}

int CDiskVolume::RemoteReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG s, int n)
{
    return ReadRemoteSectors(buffer, s, n);
}

int CDiskVolume::MemberReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG s, int n)
{
    int done = m_retryMember ? m_retryMember->Read(buffer, s, n) : 0;
    // The status is derived from the count here, because TransferRetry and its callers judge the
    // result by m_status as well.
    m_status = done == n ? VOLUME_OK : VOLUME_FAILED;
    return done;
}

// Serves the start of a request from the cache. The first sector not cached ends that: all the
// rest is read from the source in one go, even if some of it is cached. With 3 of 8 sectors cached
// at the front, 3 are copied and 5 read.
int CDiskVolume::ReadSectorsCached(BYTE* buffer, ULONGLONG s, int n)
{
    if (n >= m_cache.GetSlotCount())
        return ReadSectorsDirect(buffer, s, n);
    ResizeCacheForSectorSize();
    // Checked again because the resize may have changed the number of slots. A request that would
    // fill the whole cache goes past it.
    if (n >= m_cache.GetSlotCount())
        return ReadSectorsDirect(buffer, s, n);
    m_status = VOLUME_OK;
    int total = 0;
    const size_t ss = m_sectorSize;
    while (n >= 1) {
        int first, length;
        if (m_cache.FindRun(s, n, first, length)) {
            m_cache.CopyOut(buffer, first, length);
            buffer += (size_t)length * ss;
            s += (ULONGLONG)length;
            n -= length;
            total += length;
            continue;
        }
        int d = ReadSectorsDirect(buffer, s, n);
        if (d > 0) {
            // Storing must not disturb the status of the read, which the caller looks at after a
            // short count.
            LONG status = m_status;
            m_cache.StoreRuns(buffer, s, d);
            m_status = status;
            total += d;
        }
        break;
    }
    return total;
}

bool CDiskVolume::PrefetchSectors(ULONGLONG s, int n)
{
    return PrefetchSectorsInto(nullptr, s, n) >= 0;
}

int CDiskVolume::PrefetchSectorsInto(BYTE* buffer, ULONGLONG s, int n)
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    if (n <= 0 || m_logicalVolume != 0 || m_setType != 0 || m_sectorSize == 0)
        return -1;
    ResizeCacheForSectorSize();
    // A quarter of the slots at most, so that one prefetch leaves the rest.
    n = std::min(n, m_cache.GetSlotCount() / 4);
    n = m_cache.CountUncached(s, n);
    if (n <= 0)
        return n == 0 ? 0 : -1;
    if (!buffer) {
        const size_t bytes = (size_t)n * m_sectorSize;
        if (m_prefetch.Size() < bytes && !m_prefetch.Allocate(bytes))
            return -1;
        buffer = m_prefetch.Data();
    }
    const LONG status = m_status;
    const bool read = ReadSectorsOnce(buffer, s, n);
    if (read)
        m_cache.StoreRuns(buffer, s, n);
    if (m_status != VOLUME_NOT_READY)
        m_status = status;
    return read ? n : -1;
}

// Returns how many of the n sectors exist, possibly zero. A source size of zero means the end is
// not known, and nothing is clipped.
int CDiskVolume::ClipToSourceEnd(ULONGLONG s, int n) const
{
    if (m_sourceBytes == 0 || m_sectorSize == 0)
        return n;
    // Only whole sectors of a drive or its image are read; a partial last
    // one is not there. A file read as it stands ends where it ends: its
    // partial last sector is read, zeroed after the end.
    const bool asItStands = !m_isBinImage && (m_sourceKind == SOURCE_FLAT_FILE ||
                                              (m_sourceKind == SOURCE_DISK_IMAGE && !m_wholeDrive));
    // A source of 1,300 bytes with 512-byte sectors has three sectors when read as it stands, but
    // two as a drive or its image.
    ULONGLONG sectors = asItStands ? (m_sourceBytes + m_sectorSize - 1) / m_sectorSize : m_sourceBytes / m_sectorSize;
    if (s >= sectors)
        return 0;
    return (int)std::min<ULONGLONG>((ULONGLONG)n, sectors - s);
}

// Reads from the source without the cache. The remote route makes a single transfer; the others go
// through TransferRetry.
int CDiskVolume::ReadSectorsDirect(BYTE* buffer, ULONGLONG s, int n)
{
    if (n <= 0)
        return 0;
    // Sectors past the end of the source are not there to read: they are not
    // retried, not zero-filled and not asked about; the request comes back short.
    int inside = ClipToSourceEnd(s, n);
    int done;
    switch (m_sourceKind) {
    case SOURCE_LOGICAL:
    case SOURCE_CD_DRIVE:
        done = inside ? ReadLogicalRetry(buffer, s, inside) : 0;
        break;
    case SOURCE_PHYSICAL:
        done = inside ? ReadPhysicalOnce(buffer, s, inside) : 0;
        break;
    case SOURCE_FLAT_FILE:
    case SOURCE_DISK_IMAGE:
        done = inside ? ReadImageRetry(buffer, s, inside) : 0;
        break;
    case SOURCE_REMOTE:
        done = inside ? ReadRemoteSectors(buffer, s, inside) : 0;
        break;
    default:
        m_status = VOLUME_NO_ROUTE;
        return 0;
    }
    // A request cut short at the end must not report success, even though the part inside was read
    // without error.
    if (inside < n && m_status == VOLUME_OK)
        m_status = VOLUME_FAILED;
    return done;
}

// One attempt with no per-sector retry, question or zero filling, for reads nobody is waiting on.
// A range that runs past the source's end is refused whole. After a failure the buffer's contents
// must not be used.
bool CDiskVolume::ReadSectorsOnce(BYTE* buffer, ULONGLONG s, int n)
{
    if (n <= 0 || m_logicalVolume != 0 || m_setType != 0 || IsRemoteLinkLost() || ClipToSourceEnd(s, n) != n)
        return false;
    int (CDiskVolume::*transfer)(BYTE*, const BYTE*, ULONGLONG, int);
    switch (m_sourceKind) {
    case SOURCE_LOGICAL:
    case SOURCE_CD_DRIVE:
        transfer = &CDiskVolume::RawReadTransfer;
        break;
    case SOURCE_PHYSICAL:
        transfer = &CDiskVolume::PhysicalReadTransfer;
        break;
    case SOURCE_FLAT_FILE:
    case SOURCE_DISK_IMAGE:
        transfer = &CDiskVolume::ImageReadTransfer;
        break;
    case SOURCE_REMOTE:
        transfer = &CDiskVolume::RemoteReadTransfer;
        break;
    default:
        return false;
    }
    LONG status = m_status;
    int done = (this->*transfer)(buffer, nullptr, s, n);
    // The count alone is not enough; the transfer must also have left VOLUME_OK.
    if (done == n && m_status == VOLUME_OK)
        return true;
    if (m_status != VOLUME_NOT_READY)
        m_status = status;
    return false;
}

int CDiskVolume::WriteSectors(const BYTE* buffer, ULONGLONG s, int n)
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    InvalidateMftRecordCache();
    // Counts the failures of this call only. Skipped sectors still count as written in the return
    // value, so a caller has to look at this number to learn whether everything reached the disk.
    m_writeFailures = 0;
    if (n <= 0)
        return 0;
    // Member disks only read, and writing to the volume's own device would
    // land on the wrong disk: member sets and logical volumes have no write
    // route.
    if (m_logicalVolume != 0 || m_setType != 0) {
        m_status = VOLUME_NO_ROUTE;
        return 0;
    }
    return WriteThroughCache(buffer, s, n);
}

int CDiskVolume::WriteThroughCache(const BYTE* buffer, ULONGLONG s, int n)
{
    // Cached copies are dropped before the write, not after, so that even a failed or partial
    // write leaves no old data to be served.
    m_cache.InvalidateRange(s, n);
    InvalidateMftRecordCache();
    // Both ranges exclude their end. With a window of 128 sectors from 100, a write to sector 227
    // drops it and one to 228 does not.
    if (m_readAheadCount && s < m_readAheadFirst + m_readAheadCount && s + (ULONGLONG)n > m_readAheadFirst) {
        m_readAheadFirst = ~0ULL;
        m_readAheadCount = 0;
    }
    return WriteSectorsDirect(buffer, s, n);
}

int CDiskVolume::WriteSectorsDirect(const BYTE* buffer, ULONGLONG s, int n)
{
    // CD drives and remote sources have no write route and end in the default case.
    switch (m_sourceKind) {
    case SOURCE_LOGICAL:
        return WriteLogicalRetry(buffer, s, n);
    case SOURCE_PHYSICAL:
        return WritePhysicalRetry(buffer, s, n);
    case SOURCE_FLAT_FILE:
    case SOURCE_DISK_IMAGE:
        return WriteImageRetry(buffer, s, n);
    default:
        m_status = VOLUME_NO_ROUTE;
        return 0;
    }
}

// This and the following transfer functions give reads and writes one signature, so that
// TransferRetry can drive any of them. Each ignores the buffer it has no use for.
int CDiskVolume::RawReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG s, int n)
{
    return ReadRaw(buffer, s, n);
}

int CDiskVolume::RawWriteTransfer(BYTE*, const BYTE* source, ULONGLONG s, int n)
{
    return WriteRaw(source, s, n);
}

int CDiskVolume::PhysicalReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG s, int n)
{
    return ReadPhysical(buffer, s, n);
}

int CDiskVolume::PhysicalWriteTransfer(BYTE*, const BYTE* source, ULONGLONG s, int n)
{
    return WritePhysical(source, s, n);
}

int CDiskVolume::ImageReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG s, int n)
{
    return ReadImageSectors(buffer, s, n);
}

int CDiskVolume::ImageWriteTransfer(BYTE*, const BYTE* source, ULONGLONG s, int n)
{
    return WriteImageSectors(source, s, n);
}

int CDiskVolume::ReadLogicalRetry(BYTE* buffer, ULONGLONG s, int n)
{
    return TransferRetry(buffer, nullptr, s, n, false, &CDiskVolume::RawReadTransfer);
}

int CDiskVolume::WriteLogicalRetry(const BYTE* buffer, ULONGLONG s, int n)
{
    return TransferRetry(nullptr, buffer, s, n, true, &CDiskVolume::RawWriteTransfer);
}

int CDiskVolume::ReadPhysicalOnce(BYTE* buffer, ULONGLONG s, int n)
{
    // A short physical read is retried like every other read, never passed
    // off as whole.
    return TransferRetry(buffer, nullptr, s, n, false, &CDiskVolume::PhysicalReadTransfer);
}

int CDiskVolume::WritePhysicalRetry(const BYTE* buffer, ULONGLONG s, int n)
{
    return TransferRetry(nullptr, buffer, s, n, true, &CDiskVolume::PhysicalWriteTransfer);
}

int CDiskVolume::ReadImageRetry(BYTE* buffer, ULONGLONG s, int n)
{
    return TransferRetry(buffer, nullptr, s, n, false, &CDiskVolume::ImageReadTransfer);
}

int CDiskVolume::WriteImageRetry(const BYTE* buffer, ULONGLONG s, int n)
{
    return TransferRetry(nullptr, buffer, s, n, true, &CDiskVolume::ImageWriteTransfer);
}

void CDiskVolume::CountZeroFilled()
{
    ++m_zeroFilledSectors;
    ++m_operationZeroFilled;
}

// Tries the whole request first and falls back to single sectors only from the point where it
// stopped: if 5 of 8 arrive, sectors 5, 6 and 7 are tried one by one. A read uses buffer and a
// write uses source; the other is null. The result is n when each sector was transferred or
// skipped, otherwise the count before the stop.
int CDiskVolume::TransferRetry(BYTE* buffer, const BYTE* source, ULONGLONG s, int n, bool write,
                               int (CDiskVolume::*transfer)(BYTE*, const BYTE*, ULONGLONG, int))
{
    int done = (this->*transfer)(buffer, source, s, n);
    if (done == n)
        return n;
    // A device that is not ready would fail on every sector, so the read ends without asking about
    // each one.
    if (!write && m_status == VOLUME_NOT_READY)
        return 0;
    // An impossible count says nothing about what arrived, so the sector-wise pass starts from the
    // beginning.
    if (done < 0 || done > n)
        done = 0;
    const size_t ss = m_sectorSize;
    int i = done;
    while (i < n) {
        BYTE* one = write ? nullptr : buffer + (size_t)i * ss;
        const BYTE* oneSource = write ? source + (size_t)i * ss : nullptr;
        if ((this->*transfer)(one, oneSource, s + (ULONGLONG)i, 1) == 1) {
            ++i;
            continue;
        }
        if (!write && m_status == VOLUME_NOT_READY)
            return i;
        // Once "skip all" has been chosen, the flag stays set beyond this call and later bad
        // sectors raise no question.
        int answer = m_skipAllBadSectors == 1 ? BADSECTOR_SKIP_ALL : PromptBadSector(s + (ULONGLONG)i);
        // The index is unchanged, so the same sector is tried again, as often as the user asks.
        if (answer == BADSECTOR_RETRY)
            continue;
        if (answer == BADSECTOR_SKIP_ALL || answer == BADSECTOR_SKIP) {
            if (answer == BADSECTOR_SKIP_ALL)
                m_skipAllBadSectors = 1;
            if (write) {
                ++m_writeFailures;
            } else {
                // A skipped sector reads as zeros instead of whatever the buffer held, and is
                // counted so that the gap can be reported.
                memset(one, 0, ss);
                CountZeroFilled();
            }
            ++i;
            continue;
        }
        if (write)
            ++m_writeFailures;
        m_status = VOLUME_FAILED;
        return i;
    }
    // Also reached after skips. Only the counters then show that some sectors were not really
    // transferred.
    m_status = VOLUME_OK;
    return n;
}

int CDiskVolume::PromptBadSector(ULONGLONG s)
{
    char number[24];
    snprintf(number, sizeof number, "%llu", (unsigned long long)s);
    std::string text = LoadStringText(IDS_BAD_SECTOR);
    // The number is put in by search and not by a format call, so a text without the placeholder
    // still works: the number goes at its end.
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, number);
    else
        text += number;
    // The leading colons select the global function; the member of the same name would otherwise
    // hide it.
    return ::PromptBadSector(s, text);
}

int CDiskVolume::ReadSectorsChs(BYTE* buffer, WORD cylinder, WORD head, WORD sectorNumber, int n)
{
    return ReadSectors(buffer, ChsToLba(cylinder, head, sectorNumber), n);
}

int CDiskVolume::WriteSectorsChs(const BYTE* buffer, WORD cylinder, WORD head, WORD sectorNumber, int n)
{
    return WriteSectors(buffer, ChsToLba(cylinder, head, sectorNumber), n);
}

// The buffer is allocated on first use and kept. Lack of memory gives FALSE instead of an
// exception, and GetReadAheadSectors then returns null.
BOOL CDiskVolume::AllocReadAhead()
{
    if (!m_readAhead.empty())
        return TRUE;
    try {
        m_readAhead.resize(READ_AHEAD_BYTES);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

void CDiskVolume::FreeReadAhead()
{
    m_readAheadFirst = ~0ULL;
    m_readAheadCount = 0;
    // Swapping with an empty vector releases the memory, which clear() would keep. Pointers handed
    // out by GetReadAheadSectors end here.
    std::vector<BYTE>().swap(m_readAhead);
}

// Returns a pointer into the shared window, not a copy: it holds only until the next refill or
// FreeReadAhead. The caller must go by got, which is below n when the source ends early. Null
// comes with got at zero.
const BYTE* CDiskVolume::GetReadAheadSectors(ULONGLONG s, int& got, int n)
{
    std::lock_guard<std::recursive_mutex> lock(m_ioLock);
    got = 0;
    if (m_sectorSize == 0 || n <= 0)
        return nullptr;
    int w = (int)(READ_AHEAD_BYTES / m_sectorSize);
    if (n > w || !AllocReadAhead())
        return nullptr;
    bool inside = m_readAheadCount && s >= m_readAheadFirst &&
                  s + (ULONGLONG)n <= m_readAheadFirst + m_readAheadCount;
    if (!inside) {
        // Fills the whole window from s, not just the n sectors asked for, so that sequential
        // requests are then served from memory. The sector cache is not used.
        int d = ReadSectorsDirect(m_readAhead.data(), s, w);
        if (d < 1) {
            // The failed read may have overwritten part of the buffer, so the earlier window no
            // longer counts as valid.
            m_readAheadFirst = ~0ULL;
            m_readAheadCount = 0;
            return nullptr;
        }
        m_readAheadFirst = s;
        m_readAheadCount = (DWORD)d;
    }
    // Only sectors the window really holds are handed out.
    got = (int)std::min<ULONGLONG>((ULONGLONG)n, m_readAheadFirst + m_readAheadCount - s);
    return m_readAhead.data() + (size_t)(s - m_readAheadFirst) * m_sectorSize;
}
