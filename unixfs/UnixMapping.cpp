#include "unixfs/UnixMapping.h"

#include "core/DiskVolume.h"
#include "core/RawArray.h"
#include "core/SectorCache.h"

namespace {
thread_local ULONGLONG t_readsLeft = 0;
thread_local bool t_active = false;
thread_local InodeBlockWindow* t_window = nullptr;
}

InodeBlockWindow::Use::Use(InodeBlockWindow& window) : m_previous(t_window)
{
    t_window = &window;
}

InodeBlockWindow::Use::~Use()
{
    t_window = m_previous;
}

const BYTE* InodeBlockWindow::Find(const CDiskVolume& volume, ULONGLONG sector, int count) const
{
    if (m_volume != &volume || count <= 0 || sector < m_sector || sector - m_sector > (ULONGLONG)m_count ||
        (ULONGLONG)count > m_count - (sector - m_sector))
        return nullptr;
    return m_data.data() + (size_t)(sector - m_sector) * volume.m_sectorSize;
}

bool IsInodeWindowHolding(const CDiskVolume& volume, ULONGLONG sector, int count)
{
    return t_window && t_window->Find(volume, sector, count);
}

int FillInodeWindow(CDiskVolume& volume, ULONGLONG sector, int count, int least)
{
    InodeBlockWindow* w = t_window;
    if (!w)
        return kNoInodeWindow;
    w->m_count = 0;
    if (count <= 0)
        return -1;
    w->m_data.resize((size_t)count * volume.m_sectorSize);
    const int read = volume.PrefetchSectorsInto(w->m_data.data(), sector, count);
    if (read >= least && read > 0) {
        w->m_volume = &volume;
        w->m_sector = sector;
        w->m_count = read;
    }
    return read;
}

namespace {
// The cache holds every one of the count sectors at sector.
bool IsRangeCached(CDiskVolume& volume, ULONGLONG sector, int count)
{
    CSectorCache& cache = volume.GetSectorCache();
    for (int i = 0; i < count; ++i)
        if (!cache.IsHeld(sector + (ULONGLONG)i))
            return false;
    return true;
}
} // namespace

const BYTE* ReadInodeSectors(CDiskVolume& volume, ULONGLONG sector, int count, std::vector<BYTE>& local, int span)
{
    InodeBlockWindow* w = t_window;
    if (w) {
        if (const BYTE* held = w->Find(volume, sector, count))
            return held;
        w->m_count = 0;
        if (span > count && IsRangeCached(volume, sector, span)) {
            w->m_data.resize((size_t)span * volume.m_sectorSize);
            if (volume.ReadSectors(w->m_data.data(), sector, span) == span) {
                w->m_volume = &volume;
                w->m_sector = sector;
                w->m_count = span;
                return w->m_data.data();
            }
        }
    }
    std::vector<BYTE>& out = w ? w->m_data : local;
    out.resize((size_t)count * volume.m_sectorSize);
    if (volume.ReadSectors(out.data(), sector, count) != count)
        return nullptr;
    if (w) {
        w->m_volume = &volume;
        w->m_sector = sector;
        w->m_count = count;
    }
    return out.data();
}

bool IsClusterInVolume(const CDiskVolume& volume, ULONGLONG first, ULONGLONG count)
{
    return count != 0 && first < volume.m_clusterCount && count <= volume.m_clusterCount - first &&
           first + count - 1 <= 0xFFFFFFFFull;
}

void AddCheckedRun(const CDiskVolume& volume, CRunList& runs, ULONGLONG start, ULONGLONG length)
{
    if (length == 0)
        return;
    if (start == 0 || start >= volume.m_clusterCount) {
        runs.AddRun(0, length);
        return;
    }
    ULONGLONG inside = volume.m_clusterCount - start;
    if (start + (inside < length ? inside : length) - 1 > 0xFFFFFFFFull)
        inside = 0x100000000ull - start;
    if (inside >= length) {
        runs.AddRun(start, length);
        return;
    }
    runs.AddRun(start, inside);
    runs.AddRun(0, length - inside);
}

IndirectReadBudget::IndirectReadBudget(const CDiskVolume& volume) : m_outer(!t_active)
{
    if (m_outer) {
        t_active = true;
        t_readsLeft = volume.m_clusterCount + 16;
    }
}

IndirectReadBudget::~IndirectReadBudget()
{
    if (m_outer)
        t_active = false;
}

bool TakeIndirectRead()
{
    if (!t_active)
        return true;
    if (t_readsLeft == 0)
        return false;
    --t_readsLeft;
    return true;
}
