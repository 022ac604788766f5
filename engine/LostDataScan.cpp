#include "engine/LostDataScan.h"

#include "engine/CorvessaDoc.h"

#include <cstring>
#include <new>
#include <vector>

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
    size_t sectorSize = volume.m_sectorSize;
    if (sectorSize == 0)
        return LostDataWalkEnd::NoBuffer;
    std::vector<BYTE> buffer;
    try {
        buffer.assign(LOST_DATA_BUFFER_SECTORS * sectorSize, 0);
    } catch (const std::bad_alloc&) {
        return LostDataWalkEnd::NoBuffer;
    }
    ULONGLONG end = start + count < start ? ~0ULL : start + count;
    CSecondTicker ticker(steps);
    int k = 0;
    for (ULONGLONG i = start; i < end; ++i) {
        if (k == 0) {
            memset(buffer.data(), 0, LOST_DATA_READ_SECTORS * sectorSize);
            int n = (int)std::min<ULONGLONG>(end - i, LOST_DATA_READ_SECTORS);
            if (volume.ReadSectors(buffer.data(), i, n) < n)
                return LostDataWalkEnd::ReadError;
        }
        sink(i, buffer.data() + (size_t)k * sectorSize);
        if (i != start)
            ticker.Tick(i - start, end - start);
        if (ticker.Cancelled())
            return LostDataWalkEnd::Cancelled;
        k = (k + 1) % (LOST_DATA_READ_SECTORS - 1);
    }
    return LostDataWalkEnd::Done;
}

LostDataWalkEnd ScanLostData(CCorvessaDoc& document, ILostDataSteps* steps)
{
    document.GetFileTypes().ClearFoundLists();
    document.m_fileTypeFolders.RemoveAll();
    LostDataWalkEnd result = LostDataWalkEnd::Done;
    if (CDiskVolume* volume = document.m_volume) {
        auto hand = [&document](ULONGLONG unit, const BYTE* data) {
            document.AddFoundFile((DWORD)unit, (DWORD)(unit >> 32), data);
        };
        int kind = document.m_engine.GetSourceKind();
        if (kind == SOURCE_LOGICAL || kind == SOURCE_CD_DRIVE)
            result = WalkFreeClusters(*volume, hand, steps);
        else {
            // An image or drive opened whole has no partition entry: its
            // sectors are the range.
            const CPartitionEntry& entry = volume->m_partition;
            ULONGLONG count = entry.m_sectorCount ? entry.m_sectorCount : volume->GetTotalSectors();
            // The raw volume counts its one-sector clusters from the
            // partition's start: a find is filed, measured and read there.
            ULONGLONG base = entry.m_startSector;
            auto handSector = [&document, base](ULONGLONG sector, const BYTE* data) {
                ULONGLONG unit = sector - base;
                document.AddFoundFile((DWORD)unit, (DWORD)(unit >> 32), data);
            };
            result = WalkSectors(*volume, base, count, handSector, steps);
        }
    }
    document.AddFileTypeFolders();
    return result;
}
