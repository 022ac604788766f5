#include "engine/LocationList.h"

#include "core/DiskVolume.h"
#include "platform/win32/Prompt.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {
const UINT IDS_MEMORY_ERROR = 51303;

ULONGLONG* NewZeroed(int n)
{
    return new (std::nothrow) ULONGLONG[(size_t)n]();
}
}

void CLocationList::Touch()
{
    static std::atomic<unsigned long long> s_stamps{0};
    m_stamp = ++s_stamps;
}

void CLocationList::RemoveAll()
{
    Touch();
    delete[] m_items;
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_allocated = 0;
    if (m_walkSet)
        m_walkSet->Clear();
}

void CLocationList::InitCapacity()
{
    Touch();
    RemoveAll();
    m_items = NewZeroed(GROW_STEP);
    if (m_items)
        m_capacity = m_allocated = GROW_STEP;
}

void CLocationList::Copy(const CLocationList& other)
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
        memcpy(m_items, other.m_items, sizeof(ULONGLONG) * (size_t)other.m_count);
    m_count = other.m_count;
    m_capacity = m_allocated = other.m_capacity;
    Touch();
    if (m_walkSet)
        for (int i = 0; i < m_count; ++i)
            m_walkSet->Insert(m_items[i]);
}

void CLocationList::SetSize(int n)
{
    Touch();
    RemoveAll();
    if (n <= 0)
        return;
    m_items = NewZeroed(n);
    if (m_items) {
        m_count = m_capacity = m_allocated = n;
        if (m_walkSet)
            m_walkSet->Insert(0);
    }
}

BOOL CLocationList::Grow()
{
    if (m_count < m_capacity)
        return TRUE;
    if (m_capacity > 0x7FFFFFFF - GROW_STEP) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    const int wanted = m_capacity + GROW_STEP;
    if (wanted <= m_allocated) {
        m_capacity = wanted;
        return TRUE;
    }
    // Double the storage; when that much is not to be had, the step alone.
    int size = m_allocated <= 0x7FFFFFFF / 2 ? std::max(wanted, m_allocated * 2) : wanted;
    ULONGLONG* items = NewZeroed(size);
    if (!items && size > wanted)
        items = NewZeroed(size = wanted);
    if (!items) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (m_count > 0)
        memcpy(items, m_items, sizeof(ULONGLONG) * (size_t)m_count);
    delete[] m_items;
    m_items = items;
    m_allocated = size;
    m_capacity = wanted;
    return TRUE;
}

BOOL CLocationList::Add(ULONGLONG value)
{
    if (!Grow())
        return FALSE;
    if (m_walkSet) {
        try {
            m_walkSet->Insert(value);
        } catch (const std::bad_alloc&) {
            PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
    }
    m_items[m_count++] = value;
    Touch();
    return TRUE;
}

BOOL CLocationList::RemoveAt(int i)
{
    if (m_count == 0 || i < 0 || i >= m_count)
        return FALSE;
    const ULONGLONG value = m_items[i];
    memmove(m_items + i, m_items + i + 1, sizeof(ULONGLONG) * (size_t)(m_count - i - 1));
    --m_count;
    Touch();
    if (m_walkSet && std::find(m_items, m_items + m_count, value) == m_items + m_count)
        m_walkSet->Erase(value);
    return TRUE;
}

void CLocationList::Sort()
{
    Touch();
    // A walk mostly appends in order: the sorted head stays, the rest is
    // sorted and merged into it.
    ULONGLONG* end = m_items + m_count;
    ULONGLONG* tail = m_count > 1 ? std::is_sorted_until(m_items, end) : end;
    if (tail != end) {
        std::sort(tail, end);
        std::inplace_merge(m_items, tail, end);
    }
}

bool CLocationList::Contains(ULONGLONG value) const
{
    if (m_walkSet)
        return m_walkSet->Contains(value);
    return m_count > 0 && std::find(m_items, m_items + m_count, value) != m_items + m_count;
}

bool CLocationList::ContainsSorted(ULONGLONG value) const
{
    return m_count > 0 && std::binary_search(m_items, m_items + m_count, value);
}

void CLocationList::BeginWalk()
{
    try {
        auto set = std::make_unique<CLocationSet>();
        set->Reserve((size_t)m_count + 64);
        for (int i = 0; i < m_count; ++i)
            set->Insert(m_items[i]);
        m_walkSet = std::move(set);
    } catch (const std::bad_alloc&) {
        // Linear searches then; slower, still right.
        m_walkSet.reset();
    }
}

void CLocationList::ReserveWalk(size_t count)
{
    if (!m_walkSet)
        return;
    try {
        m_walkSet->Reserve(m_walkSet->Size() + count);
    } catch (const std::bad_alloc&) {
    }
}

void CLocationList::EndWalk()
{
    m_walkSet.reset();
    Sort();
}

bool CLocationList::ChainsContain(ULONGLONG cluster, int copy, const CDiskVolume& volume) const
{
    if (Contains(cluster))
        return true;
    DWORD low = volume.GetFirstClusterNumber();
    DWORD last = volume.GetLastClusterNumber();
    if (cluster > 0xFFFFFFFFull)
        return false;
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i] > 0xFFFFFFFFull)
            continue;
        DWORD cur = (DWORD)m_items[i];
        for (ULONGLONG steps = 0; cur >= low && cur <= last && steps < volume.m_clusterCount; ++steps) {
            DWORD next = volume.GetFatEntry(copy, cur);
            if (next == cur || !volume.IsValidChainValue(next) || volume.IsEndOfChain(next))
                break;
            if (next == cluster)
                return true;
            cur = next;
        }
    }
    return false;
}

CLocationListWalk::CLocationListWalk(std::initializer_list<CLocationList*> lists) : m_lists(lists)
{
    for (CLocationList* list : m_lists)
        if (list)
            list->BeginWalk();
}

CLocationListWalk::~CLocationListWalk()
{
    for (CLocationList* list : m_lists)
        if (list)
            list->EndWalk();
}
