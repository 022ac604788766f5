#include "sectortools/ui/SectorWindowReader.h"

#include "sectortools/ui/SectorEditWnd.h"

#include <algorithm>
#include <cstring>
#include <new>

CSectorWindowReader::CSectorWindowReader(ISectorPaneHost* host, int unit, CSectorWindowReader** holder,
                                         ULONGLONG dataBytes)
    : m_host(host), m_unit(unit > 0 ? unit : 512), m_holder(holder)
{
    m_unitsPerWindow = std::max<ULONGLONG>(1, (ULONGLONG)(kWindowBytes / m_unit));
    m_open = m_host ? m_host->OpenReader(m_reader) : 0;
    m_unitCount = m_host ? m_host->GetSectorCount() : 0;
    const unsigned __int128 whole = (unsigned __int128)m_unitCount * (unsigned)m_unit;
    m_dataBytes = whole < dataBytes ? (ULONGLONG)whole : dataBytes;
    if (m_holder)
        *m_holder = this;
}

CSectorWindowReader::~CSectorWindowReader()
{
    if (m_host && m_open)
        m_host->CloseReader(m_reader);
    if (m_holder && *m_holder == this)
        *m_holder = nullptr;
}

int CSectorWindowReader::EnsureBuffer()
{
    if (!m_window) {
        // A sector larger than the window holds one sector.
        const size_t bytes = std::max<size_t>(kWindowBytes, (size_t)m_unit);
        m_window.reset(new (std::nothrow) BYTE[bytes]);
    }
    return m_window ? 1 : 0;
}

ULONGLONG CSectorWindowReader::MapToDiskSector(ULONGLONG sector)
{
    return m_host ? m_host->MapToDiskSector(m_reader, sector) : 0;
}

ULONGLONG CSectorWindowReader::GetWindowEndByte() const
{
    if (!m_primed)
        return 0;
    return std::min(m_dataBytes, (m_last + 1) * (ULONGLONG)m_unit);
}

int CSectorWindowReader::LoadWindow(ULONGLONG u, int backward)
{
    if (!m_open || !EnsureBuffer() || m_unitCount == 0)
        return 0;
    ULONGLONG first, last;
    if (!backward) {
        if (u >= m_unitCount)
            return 0;
        first = u;
        last = std::min(u + m_unitsPerWindow - 1, m_unitCount - 1);
    } else {
        if (u >= m_unitCount)
            u = m_unitCount - 1;
        last = u;
        first = u + 1 <= m_unitsPerWindow ? 0 : u - m_unitsPerWindow + 1;
    }
    const int count = (int)(last - first + 1);
    if (TakeFromRun(first, count, backward)) {
        m_first = first;
        m_last = last;
        m_primed = 1;
        return count;
    }
    m_view = m_window.get();
    int got = m_host->ReadSectors(m_reader, m_window.get(), first, count);
    got = std::clamp(got, -1, count);
    const int whole = std::max(got, 0);
    if (whole < count)
        std::memset(m_window.get() + (size_t)whole * m_unit, 0, (size_t)(count - whole) * m_unit);
    m_first = first;
    m_last = last;
    m_primed = 1;
    // A failed read (negative) counts as a load, of zeros.
    return got;
}

const BYTE* CSectorWindowReader::GetBytes(ULONGLONG pos, int length, int backward)
{
    if (length < 1 || pos >= m_dataBytes || (ULONGLONG)length > m_dataBytes - pos)
        return nullptr;
    const ULONGLONG uf = pos / m_unit, ul = (pos + length - 1) / m_unit;
    if (!m_primed) {
        if (!LoadWindow(backward ? ul : uf, backward))
            return nullptr;
    }
    if (uf < m_first && ul > m_last)
        return nullptr;
    if (uf >= m_first && ul > m_last) {
        if (!LoadWindow(uf, 0))
            return nullptr;
    } else if (uf < m_first) {
        if (!LoadWindow(ul, 1))
            return nullptr;
    }
    if (uf < m_first || ul > m_last)
        return nullptr;
    return m_view + (size_t)(pos - m_first * m_unit);
}

int CSectorWindowReader::TakeFromRun(ULONGLONG first, int count, int backward)
{
    if (m_runOff)
        return 0;
    if (!(m_runCount && first >= m_runFirst && first - m_runFirst + (ULONGLONG)count <= m_runCount)) {
        const ULONGLONG runUnits = std::max<ULONGLONG>((ULONGLONG)kRunBytes / (ULONGLONG)m_unit, (ULONGLONG)count);
        if (!m_run)
            m_run.reset(new (std::nothrow) BYTE[(size_t)(runUnits * (ULONGLONG)m_unit)]);
        m_runCount = 0;
        if (!m_run) {
            m_runOff = 1;
            return 0;
        }
        // Forward the run starts at the window, backward it ends with it.
        const ULONGLONG last = first + (ULONGLONG)count - 1;
        ULONGLONG runFirst = first;
        if (backward)
            runFirst = last + 1 <= runUnits ? 0 : last + 1 - runUnits;
        const ULONGLONG n = std::min(runUnits, m_unitCount - runFirst);
        const int got = m_host->ReadSectors(m_reader, m_run.get(), runFirst, (int)n);
        if (got != (int)n) {
            m_runOff = 1;
            return 0;
        }
        m_runFirst = runFirst;
        m_runCount = n;
    }
    m_view = m_run.get() + (size_t)((first - m_runFirst) * (ULONGLONG)m_unit);
    return 1;
}
