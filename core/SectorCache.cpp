#include "core/SectorCache.h"

#include <algorithm>
#include <cstring>
#include <new>

void CSectorCache::Alloc(int slotCount, WORD sectorSize)
{
    if (slotCount < 1)
        slotCount = 1;
    m_slotCount = slotCount;
    m_sectorSize = sectorSize;
    m_slots.assign((size_t)slotCount, Slot{0, EMPTY});
    if (!m_data.Allocate((size_t)slotCount * sectorSize))
        throw std::bad_alloc();
    size_t cap = 16;
    while (cap < (size_t)slotCount * 4)
        cap <<= 1;
    m_heads.assign(cap, -1);
    m_next.assign((size_t)slotCount, -1);
    m_prev.assign((size_t)slotCount, -1);
    m_bucketMask = cap - 1;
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
    // The holder nearest after the cursor is the one N probes from there
    // would meet first; a sector no slot holds leaves the cursor in place,
    // as N probes bring it back where it was.
    int found = -1;
    int best = m_slotCount;
    if (sector != EMPTY) {
        for (int slot = FirstInBucket(sector); slot >= 0; slot = m_next[(size_t)slot]) {
            if (m_slots[(size_t)slot].sector != sector)
                continue;
            int distance = slot - m_lookupCursor;
            if (distance < 0)
                distance += m_slotCount;
            if (distance < best) {
                best = distance;
                found = slot;
            }
        }
    }
    if (found < 0) {
        ++m_missLookups;
        return -1;
    }
    m_lookupCursor = found + 1 < m_slotCount ? found + 1 : 0;
    return found;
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
    memcpy(m_data.Data() + (size_t)first * m_sectorSize, buffer, (size_t)count * m_sectorSize);
    StampSlots(first, count);
    for (int i = 0; i < count; ++i)
        SetSlotSector(first + i, sector + (ULONGLONG)i);
}

void CSectorCache::CopyOut(BYTE* buffer, int first, int count)
{
    memcpy(buffer, m_data.Data() + (size_t)first * m_sectorSize, (size_t)count * m_sectorSize);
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
        Unlink(slot);
    s.sector = sector;
    if (sector != EMPTY)
        Link(slot);
}

size_t CSectorCache::BucketOf(ULONGLONG sector) const
{
    return (size_t)sector & m_bucketMask;
}

int CSectorCache::FirstInBucket(ULONGLONG sector) const
{
    return m_heads.empty() ? -1 : m_heads[BucketOf(sector)];
}

bool CSectorCache::IsHeld(ULONGLONG sector) const
{
    if (sector == EMPTY)
        return false;
    for (int slot = FirstInBucket(sector); slot >= 0; slot = m_next[(size_t)slot])
        if (m_slots[(size_t)slot].sector == sector)
            return true;
    return false;
}

void CSectorCache::Link(int slot)
{
    int& head = m_heads[BucketOf(m_slots[(size_t)slot].sector)];
    m_prev[(size_t)slot] = -1;
    m_next[(size_t)slot] = head;
    if (head >= 0)
        m_prev[(size_t)head] = slot;
    head = slot;
}

void CSectorCache::Unlink(int slot)
{
    const int prev = m_prev[(size_t)slot];
    const int next = m_next[(size_t)slot];
    if (prev >= 0)
        m_next[(size_t)prev] = next;
    else
        m_heads[BucketOf(m_slots[(size_t)slot].sector)] = next;
    if (next >= 0)
        m_prev[(size_t)next] = prev;
    m_prev[(size_t)slot] = m_next[(size_t)slot] = -1;
}

void CSectorCache::ClearIndex()
{
    std::fill(m_heads.begin(), m_heads.end(), -1);
    std::fill(m_next.begin(), m_next.end(), -1);
    std::fill(m_prev.begin(), m_prev.end(), -1);
}
