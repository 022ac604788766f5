#include "core/SectorCache.h"

#include <algorithm>
#include <cstring>

void CSectorCache::Alloc(int slotCount, WORD sectorSize)
{
    if (slotCount < 1)
        slotCount = 1;
    m_slotCount = slotCount;
    m_sectorSize = sectorSize;
    m_slots.assign((size_t)slotCount, Slot{0, EMPTY});
    m_data.assign((size_t)slotCount * sectorSize, 0);
    size_t cap = 16;
    while (cap < (size_t)slotCount * 4)
        cap <<= 1;
    m_holders.assign(cap, 0);
    m_holderMask = cap - 1;
    Invalidate();
}

void CSectorCache::Invalidate()
{
    m_lookupCursor = 0;
    m_victimCursor = 0;
    m_clock = 0;
    for (Slot& slot : m_slots)
        slot = Slot{0, EMPTY};
    ClearIndex();
}

void CSectorCache::ResizeForSectorSize(WORD sectorSize)
{
    if (sectorSize == 0 || sectorSize == m_sectorSize)
        return;
    ULONGLONG slots = (ULONGLONG)m_sectorSize * (ULONGLONG)m_slotCount / std::max<ULONGLONG>(sectorSize, 512);
    Alloc((int)std::max<ULONGLONG>(slots, 1), sectorSize);
}

int CSectorCache::NextLookupSlot()
{
    int slot = m_lookupCursor;
    if (++m_lookupCursor >= m_slotCount)
        m_lookupCursor = 0;
    return slot;
}

int CSectorCache::NextVictimSlot()
{
    int slot = m_victimCursor;
    if (++m_victimCursor >= m_slotCount)
        m_victimCursor = 0;
    return slot;
}

int CSectorCache::FindSector(ULONGLONG sector)
{
    // N probes of a sector no slot holds bring the cursor back where it was,
    // so the filter may answer such a lookup without probing.
    if (sector == EMPTY || !MayBeHeld(sector)) {
        ++m_missLookups;
        return -1;
    }
    for (int i = 0; i < m_slotCount; ++i) {
        int slot = NextLookupSlot();
        if (m_slots[(size_t)slot].sector == sector)
            return slot;
    }
    ++m_missLookups;
    return -1;
}

bool CSectorCache::FindRun(ULONGLONG sector, int count, int& first, int& length)
{
    int f = FindSector(sector);
    if (f < 0)
        return false;
    int len = 1;
    int prev = f;
    while (len < count) {
        int next = NextLookupSlot();
        if (next == 0 || m_slots[(size_t)next].sector != m_slots[(size_t)prev].sector + 1)
            break;
        prev = next;
        ++len;
    }
    first = f;
    length = len;
    return true;
}

bool CSectorCache::IsSlotReusable(int slot, int count) const
{
    return (LONG)m_slots[(size_t)slot].stamp <= (LONG)(m_clock + (DWORD)count + 64);
}

int CSectorCache::FindVictimSlot(int count)
{
    for (int i = 0; i < m_slotCount; ++i) {
        int slot = NextVictimSlot();
        if (IsSlotReusable(slot, count))
            return slot;
    }
    return -1;
}

bool CSectorCache::FindVictimRun(ULONGLONG, int count, int& first, int& length)
{
    int f = FindVictimSlot(count);
    if (f < 0)
        return false;
    int len = 1;
    while (len < count) {
        int next = NextVictimSlot();
        if (next == 0 || !IsSlotReusable(next, count))
            break;
        ++len;
    }
    first = f;
    length = len;
    return true;
}

int CSectorCache::StoreRuns(const BYTE* buffer, ULONGLONG sector, int count)
{
    int stored = 0;
    while (stored < count) {
        int first, length;
        if (!FindVictimRun(sector + (ULONGLONG)stored, count - stored, first, length))
            break;
        Store(buffer + (size_t)stored * m_sectorSize, first, sector + (ULONGLONG)stored, length);
        stored += length;
    }
    return stored;
}

void CSectorCache::Store(const BYTE* buffer, int first, ULONGLONG sector, int count)
{
    memcpy(&m_data[(size_t)first * m_sectorSize], buffer, (size_t)count * m_sectorSize);
    StampSlots(first, count);
    for (int i = 0; i < count; ++i)
        SetSlotSector(first + i, sector + (ULONGLONG)i);
}

void CSectorCache::CopyOut(BYTE* buffer, int first, int count)
{
    memcpy(buffer, &m_data[(size_t)first * m_sectorSize], (size_t)count * m_sectorSize);
    StampSlots(first, count);
    m_hitSectors += (ULONGLONG)count;
}

void CSectorCache::StampSlots(int first, int count)
{
    if (m_clock >= (DWORD)m_slotCount + REBASE_STEP)
        RebaseStamps();
    int slot = first;
    for (int i = 0; i < count; ++i) {
        m_slots[(size_t)slot].stamp = m_clock++;
        if (++slot >= m_slotCount)
            slot = 0;
    }
}

void CSectorCache::RebaseStamps()
{
    for (Slot& slot : m_slots)
        slot.stamp = slot.stamp > REBASE_STEP ? slot.stamp - REBASE_STEP : 0;
    m_clock = (DWORD)m_slotCount;
}

int CSectorCache::CountUncached(ULONGLONG sector, int count) const
{
    for (int i = 0; i < count; ++i)
        if (IsHeld(sector + (ULONGLONG)i))
            return i;
    return count;
}

void CSectorCache::InvalidateRange(ULONGLONG sector, int count)
{
    if (count <= 0)
        return;
    ULONGLONG last = sector + (ULONGLONG)count - 1;
    for (int i = 0; i < m_slotCount; ++i) {
        Slot& slot = m_slots[(size_t)i];
        if (slot.sector != EMPTY && slot.sector >= sector && slot.sector <= last) {
            SetSlotSector(i, EMPTY);
            slot.stamp = 0;
        }
    }
}

void CSectorCache::SetSlotSector(int slot, ULONGLONG sector)
{
    Slot& s = m_slots[(size_t)slot];
    if (s.sector != EMPTY)
        AddHolder(s.sector, -1);
    s.sector = sector;
    if (sector != EMPTY)
        AddHolder(sector, 1);
}

bool CSectorCache::MayBeHeld(ULONGLONG sector) const
{
    return !m_holders.empty() && m_holders[(size_t)sector & m_holderMask] != 0;
}

bool CSectorCache::IsHeld(ULONGLONG sector) const
{
    if (!MayBeHeld(sector))
        return false;
    for (const Slot& slot : m_slots)
        if (slot.sector == sector)
            return true;
    return false;
}

void CSectorCache::AddHolder(ULONGLONG sector, int delta)
{
    m_holders[(size_t)sector & m_holderMask] += delta;
}

void CSectorCache::ClearIndex()
{
    std::fill(m_holders.begin(), m_holders.end(), 0);
}
