/*
 * An open-addressing hash set with linear probing over a table whose size is a power of two. EMPTY
 * marks a free slot, so that value itself is recorded in a flag instead. Insert and Reserve keep
 * at least half the slots free, which is what ends every probe loop, and Erase closes gaps so that
 * searches can stop at the first free slot.
 */
#include "engine/LocationSet.h"

#include <utility>

size_t CLocationSet::Home(ULONGLONG value) const
{
    // Runs of eight consecutive values share a cache line; the runs are
    // spread by Fibonacci hashing.
    const ULONGLONG run = (value >> 3) * 0x9E3779B97F4A7C15ULL;
    // The low three bits pick the slot within a group of eight: 8 to 15 share run 1 and land side
    // by side.
    return (size_t)(((run >> 29) & ~7ULL) | (value & 7)) & m_mask;
}

void CLocationSet::Rehash(size_t capacity)
{
    // Allocated before the swap, so a failure leaves the set unchanged. The old values are
    // distinct and need no equality test.
    std::vector<ULONGLONG> old(capacity, EMPTY);
    old.swap(m_table);
    m_mask = capacity - 1;
    for (ULONGLONG value : old) {
        if (value == EMPTY)
            continue;
        size_t at = Home(value);
        while (m_table[at] != EMPTY)
            at = (at + 1) & m_mask;
        m_table[at] = value;
    }
}

void CLocationSet::Reserve(size_t count)
{
    size_t capacity = 16;
    // For 100 values the table gets 256 slots, the first power of two not below 200.
    while (capacity < count * 2)
        capacity <<= 1;
    if (capacity > m_table.size())
        Rehash(capacity);
}

void CLocationSet::Insert(ULONGLONG value)
{
    if (value == EMPTY) {
        m_hasEmptyKey = true;
        return;
    }
    // With 16 slots the ninth value doubles the table, as 18 exceeds 16.
    if (m_table.empty() || (m_size + 1) * 2 > m_table.size())
        Rehash(m_table.empty() ? 16 : m_table.size() * 2);
    size_t at = Home(value);
    while (m_table[at] != EMPTY) {
        if (m_table[at] == value)
            return;
        at = (at + 1) & m_mask;
    }
    m_table[at] = value;
    ++m_size;
}

bool CLocationSet::Contains(ULONGLONG value) const
{
    if (value == EMPTY)
        return m_hasEmptyKey;
    if (m_table.empty())
        return false;
    for (size_t at = Home(value);; at = (at + 1) & m_mask) {
        if (m_table[at] == value)
            return true;
        if (m_table[at] == EMPTY)
            return false;
    }
}

void CLocationSet::Erase(ULONGLONG value)
{
    if (value == EMPTY) {
        m_hasEmptyKey = false;
        return;
    }
    if (m_table.empty())
        return;
    size_t at = Home(value);
    while (m_table[at] != value) {
        if (m_table[at] == EMPTY)
            return;
        at = (at + 1) & m_mask;
    }
    // Backward shift: later values of the probe run move up into the gap
    // when their home lies at or before it, so no search stops early.
    size_t gap = at;
    for (size_t next = (gap + 1) & m_mask; m_table[next] != EMPTY; next = (next + 1) & m_mask) {
        const size_t home = Home(m_table[next]);
        // The second case is a probe run that wrapped past the table's end. With 16 slots, gap 14
        // and next 1, a value with home 14 moves, while one with home 15 or 0 stays, since a
        // search for it starts after the gap.
        const bool movable = gap <= next ? (home <= gap || home > next) : (home <= gap && home > next);
        if (movable) {
            m_table[gap] = m_table[next];
            gap = next;
        }
    }
    m_table[gap] = EMPTY;
    --m_size;
}

void CLocationSet::Clear()
{
    // Swapping with a temporary gives the memory back, which clear() need not do.
    std::vector<ULONGLONG>().swap(m_table);
    m_mask = 0;
    m_size = 0;
    m_hasEmptyKey = false;
}
