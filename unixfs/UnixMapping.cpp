#include "unixfs/UnixMapping.h"

#include "core/DiskVolume.h"
#include "core/RawArray.h"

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

const BYTE* ReadInodeSectors(CDiskVolume& volume, ULONGLONG sector, int count, std::vector<BYTE>& local)
{
    size_t bytes = (size_t)count * volume.m_sectorSize;
    InodeBlockWindow* w = t_window;
    if (w && w->m_count == count && w->m_sector == sector && w->m_volume == &volume)
        return w->m_data.data();
    std::vector<BYTE>& out = w ? w->m_data : local;
    out.resize(bytes);
    if (w)
        w->m_count = 0;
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
