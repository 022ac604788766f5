#include "engine/LostDataScan.h"

#include "core/PageAlignedBuffer.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstring>

namespace {

// Animation and percentage at most once a second, never on the first unit.
class CSecondTicker {
public:
    explicit CSecondTicker(ILostDataSteps* steps) : m_steps(steps)
    {
        if (m_steps)
            m_lastTick = m_steps->CurrentSecond();
    }

    void Tick(ULONGLONG done, ULONGLONG total)
    {
        if (!m_steps)
            return;
        LONGLONG now = m_steps->CurrentSecond();
        if (now == m_lastTick)
            return;
        m_lastTick = now;
        int percent = total ? (int)(done * 100 / total) : 0;
        bool changed = percent != m_percent;
        m_percent = percent;
        m_steps->ShowSecond(percent, changed);
    }

    bool Cancelled() { return m_steps && m_steps->Pump(); }

private:
    ILostDataSteps* m_steps;
    LONGLONG m_lastTick = 0;
    int m_percent = -1;
};

// Frees the read-ahead window however the walk ends.
struct ReadAheadGuard {
    CDiskVolume& volume;
    ~ReadAheadGuard() { volume.FreeReadAhead(); }
};

} // namespace

LostDataWalkEnd WalkFreeClusters(CDiskVolume& volume, const LostDataSink& sink, ILostDataSteps* steps)
{
    ReadAheadGuard guard{volume};
    DWORD first = volume.GetFirstClusterNumber();
    DWORD last = volume.GetLastClusterNumber();
    DWORD i = first != 0 && volume.IsClusterUnused(0, first) ? first : volume.SeekFreeClusterForward(0, first);
    if (last == 0 || i == 0)
        return LostDataWalkEnd::Done;
    CSecondTicker ticker(steps);
    while (i <= last) {
        DWORD runEnd = volume.SeekUsedClusterForward(0, i);
        ULONGLONG end = runEnd == 0 || runEnd < i ? (ULONGLONG)last + 1 : (ULONGLONG)runEnd;
        for (ULONGLONG c = i; c < end; ++c) {
            int got = 0;
            const BYTE* data = volume.GetReadAheadSectors(volume.ClusterToSector((DWORD)c), got, 1);
            if (!data || got < 1)
                return LostDataWalkEnd::ReadError;
            sink(c, data);
            if (c != first)
                ticker.Tick(c - first, (ULONGLONG)(last - first));
            if (ticker.Cancelled())
                return LostDataWalkEnd::Cancelled;
        }
        if (end >= last)
            return LostDataWalkEnd::Done;
        DWORD next = volume.SeekFreeClusterForward(0, (DWORD)end);
        if (next == 0 || next < end)
            return LostDataWalkEnd::Done;
        i = next;
    }
    return LostDataWalkEnd::Done;
}

LostDataWalkEnd WalkSectors(CDiskVolume& volume, ULONGLONG start, ULONGLONG count, const LostDataSink& sink,
                            ILostDataSteps* steps)
{
    const size_t sectorSize = volume.m_sectorSize;
    if (sectorSize == 0)
        return LostDataWalkEnd::NoBuffer;
    // Whole chunks of 128 sectors per read, enough of them to pass the sector
    // cache; the buffer holds one sector more and the zeros a 138-sector
    // buffer holds past a 129-sector read.
    const int chunk = LOST_DATA_READ_SECTORS - 1;
    const int block = chunk * (int)std::max<size_t>(1, LOST_DATA_READ_BYTES / sectorSize / chunk);
    const size_t zeros = (size_t)(LOST_DATA_BUFFER_SECTORS - LOST_DATA_READ_SECTORS) * sectorSize;
    CPageAlignedBuffer buffer;
    if (!buffer.Allocate((size_t)(block + 1) * sectorSize + zeros))
        return LostDataWalkEnd::NoBuffer;
    BYTE* data = buffer.Data();
    ULONGLONG end = start + count < start ? ~0ULL : start + count;
    CSecondTicker ticker(steps);
    int held = 0; // the last block's extra sector, moved to the front
    for (ULONGLONG i = start; i < end;) {
        const int n = (int)std::min<ULONGLONG>(end - i, (ULONGLONG)block + 1);
        // A read fills its sectors; zeros stand after the range's last.
        if (n < block + 1)
            memset(data + (size_t)n * sectorSize, 0, (size_t)(block + 1 - n) * sectorSize);
        int got = held;
        if (n > held) {
            const ULONGLONG zeroFilled = volume.GetZeroFilledSectors();
            const int read = volume.ReadSectors(data + (size_t)held * sectorSize, i + (ULONGLONG)held, n - held);
            got += std::max(read, 0);
            // Sectors skipped as bad are kept, so that a measure reading them
            // meets the same zeros without reading them again.
            if (read > 0 && volume.GetZeroFilledSectors() != zeroFilled) {
                volume.ResizeCacheForSectorSize();
                volume.GetSectorCache().StoreRuns(data + (size_t)held * sectorSize, i + (ULONGLONG)held, read);
            }
        }
        // As when read a chunk and the sector after it at a time: a chunk is
        // handed once all of it and the sector after it (or the range's end)
        // were read.
        const int hand = got >= n ? std::min(n, block) : got > 0 ? (got - 1) / chunk * chunk : 0;
        for (int k = 0; k < hand; ++k, ++i) {
            sink(i, data + (size_t)k * sectorSize);
            if (i != start)
                ticker.Tick(i - start, end - start);
            if (ticker.Cancelled())
                return LostDataWalkEnd::Cancelled;
        }
        if (got < n)
            return LostDataWalkEnd::ReadError;
        held = n > block ? 1 : 0;
        if (held)
            memcpy(data, data + (size_t)block * sectorSize, sectorSize);
    }
    return LostDataWalkEnd::Done;
}

CLostFindClaims::CLostFindClaims(CCorvessaDoc& document, ULONGLONG unitBytes, bool countHanded)
    : m_document(document), m_unitBytes(unitBytes ? unitBytes : 1), m_countHanded(countHanded)
{
}

void CLostFindClaims::Hand(ULONGLONG unit, const BYTE* data)
{
    ULONGLONG position = m_countHanded ? m_handed : unit;
    ++m_handed;
    if (m_open.type >= 0 && position < m_claimEnd)
        return;
    FoundFilePlace place;
    if (!m_document.AddFoundFile((DWORD)unit, (DWORD)(unit >> 32), data, &place))
        return;
    CutOpenFind(position);
    m_open = place;
    m_openStart = position;
    m_claimEnd = position + 1;
    if (CFileRecord* record = OpenRecord(); record && place.measured) {
        ULONGLONG units = (record->m_size + m_unitBytes - 1) / m_unitBytes;
        m_claimEnd = position + std::max<ULONGLONG>(units, 1);
    }
}

void CLostFindClaims::EndAt(ULONGLONG endUnit)
{
    CutOpenFind(m_countHanded ? m_handed : endUnit);
    m_open = FoundFilePlace();
}

CFileRecord* CLostFindClaims::OpenRecord()
{
    if (m_open.type < 0)
        return nullptr;
    CFileRecordList* list = m_document.GetFileTypes().GetFoundList(m_open.type);
    return list ? list->GetAt(m_open.index) : nullptr;
}

void CLostFindClaims::CutOpenFind(ULONGLONG position)
{
    CFileRecord* record = OpenRecord();
    if (!record || position <= m_openStart)
        return;
    ULONGLONG units = position - m_openStart;
    if (units <= ~0ULL / m_unitBytes && record->m_size > units * m_unitBytes)
        record->m_size = units * m_unitBytes;
}

LostDataWalkEnd ScanLostData(CCorvessaDoc& document, ILostDataSteps* steps)
{
    document.GetFileTypes().ClearFoundLists();
    document.m_fileTypeFolders.RemoveAll();
    LostDataWalkEnd result = LostDataWalkEnd::Done;
    if (CDiskVolume* volume = document.m_volume) {
        int kind = document.m_engine.GetSourceKind();
        if (kind == SOURCE_LOGICAL || kind == SOURCE_CD_DRIVE) {
            // A find on FAT is read over the free clusters from its first, as
            // the walk hands them; elsewhere it runs on from its first cluster.
            bool fat = volume->m_fsCode == FS_FAT || volume->m_fsCode == FS_FAT32;
            CLostFindClaims claims(document, (ULONGLONG)volume->m_sectorsPerCluster * volume->m_sectorSize, fat);
            result = WalkFreeClusters(
                *volume, [&claims](ULONGLONG unit, const BYTE* data) { claims.Hand(unit, data); }, steps);
            if (result == LostDataWalkEnd::Done)
                claims.EndAt((ULONGLONG)volume->GetLastClusterNumber() + 1);
        } else {
            // An image or drive opened whole has no partition entry: its
            // sectors are the range.
            const CPartitionEntry& entry = volume->m_partition;
            ULONGLONG count = entry.m_sectorCount ? entry.m_sectorCount : volume->GetTotalSectors();
            // The raw volume counts its one-sector clusters from the
            // partition's start: a find is filed, measured and read there.
            ULONGLONG base = entry.m_startSector;
            CLostFindClaims claims(document, volume->m_sectorSize, false);
            result = WalkSectors(
                *volume, base, count,
                [&claims, base](ULONGLONG sector, const BYTE* data) { claims.Hand(sector - base, data); }, steps);
            if (result == LostDataWalkEnd::Done)
                claims.EndAt(count);
        }
    }
    document.AddFileTypeFolders();
    return result;
}
