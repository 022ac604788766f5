/*
 * Keeps DWORDs in one heap array with a used count and an allocated capacity, and answers
 * membership questions about them, including by walking FAT chains on a volume. A failed
 * allocation yields null, which leaves an empty list or, when growing, a message and FALSE with
 * the old values kept. Add appends at the end, so a list that was sorted must be sorted again
 * before ContainsSorted.
 */
#include "engine/DwordList.h"

#include "core/DiskVolume.h"
#include "platform/win32/Prompt.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
const UINT IDS_MEMORY_ERROR = 51303;

DWORD* NewZeroed(int n)
{
    return new (std::nothrow) DWORD[(size_t)n]();
}
}

void CDwordList::RemoveAll()
{
    delete[] m_items;
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void CDwordList::InitCapacity()
{
    RemoveAll();
    m_items = NewZeroed(GROW_STEP);
    if (m_items)
        m_capacity = GROW_STEP;
}

void CDwordList::Copy(const CDwordList& other)
{
    if (&other == this)
        return;
    RemoveAll();
    if (other.m_capacity <= 0)
        return;
    m_items = NewZeroed(other.m_capacity);
    if (!m_items)
        return;
    if (other.m_count > 0)
        memcpy(m_items, other.m_items, sizeof(DWORD) * (size_t)other.m_count);
    m_count = other.m_count;
    m_capacity = other.m_capacity;
}

void CDwordList::SetSize(int n)
{
    RemoveAll();
    if (n <= 0)
        return;
    m_items = NewZeroed(n);
    if (m_items)
        m_count = m_capacity = n;
}

BOOL CDwordList::Grow()
{
    if (m_count < m_capacity)
        return TRUE;
    // The limit test keeps the sum within int; a capacity beyond it counts as a failed allocation.
    // On a new list the first Add takes capacity from 0 to 5000, the 5001st to 10000.
    DWORD* items = m_capacity <= 0x7FFFFFFF - GROW_STEP ? NewZeroed(m_capacity + GROW_STEP) : nullptr;
    if (!items) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (m_count > 0)
        memcpy(items, m_items, sizeof(DWORD) * (size_t)m_count);
    delete[] m_items;
    m_items = items;
    m_capacity += GROW_STEP;
    return TRUE;
}

BOOL CDwordList::Add(DWORD value)
{
    if (!Grow())
        return FALSE;
    m_items[m_count++] = value;
    return TRUE;
}

BOOL CDwordList::RemoveAt(int i)
{
    if (m_count == 0 || i < 0 || i >= m_count)
        return FALSE;
    // Moves the tail down one place: with 5 values and i = 1, 3 values move. Capacity stays as it
    // is.
    memmove(m_items + i, m_items + i + 1, sizeof(DWORD) * (size_t)(m_count - i - 1));
    --m_count;
    return TRUE;
}

void CDwordList::Sort()
{
    if (m_count > 1)
        std::sort(m_items, m_items + m_count);
}

bool CDwordList::Contains(DWORD value) const
{
    return m_count > 0 && std::find(m_items, m_items + m_count, value) != m_items + m_count;
}

bool CDwordList::ContainsSorted(DWORD value) const
{
    return m_count > 0 && std::binary_search(m_items, m_items + m_count, value);
}

bool CDwordList::ChainsContain(DWORD cluster, int copy, const CDiskVolume& volume) const
{
    if (Contains(cluster))
        return true;
    DWORD low = volume.GetFirstClusterNumber();
    DWORD last = volume.GetLastClusterNumber();
    for (int i = 0; i < m_count; ++i) {
        DWORD cur = m_items[i];
        // The range test keeps a listed value that is no cluster from being looked up in the FAT,
        // and the step limit ends a chain that loops.
        for (ULONGLONG steps = 0; cur >= low && cur <= last && steps < volume.m_clusterCount; ++steps) {
            DWORD next = volume.GetFatEntry(copy, cur);
            // End marks are ruled out before the comparison, so cluster can match only a real
            // link.
            if (next == cur || !volume.IsValidChainValue(next) || volume.IsEndOfChain(next))
                break;
            if (next == cluster)
                return true;
            cur = next;
        }
    }
    return false;
}
