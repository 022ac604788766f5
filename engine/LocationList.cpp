/*
 * Keeps 64-bit values in a plain array, with a hash set beside it that answers membership
 * questions during a walk. The set is built lazily by Contains through WalkSet, then Add,
 * RemoveAt, Copy, SetSize and RemoveAll keep it in step with the array until EndWalk drops it and
 * sorts. Changes draw stamps from one process-wide counter, and CRisingLookup compares the shape
 * stamp to decide whether its cursor still matches the array. Capacity and allocated storage are
 * separate figures: Grow raises the first in fixed steps and reallocates when the second is used
 * up.
 */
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

namespace {
std::atomic<unsigned long long> s_stamps{0};
}

void CLocationList::Touch()
{
    m_stamp = ++s_stamps;
}

void CLocationList::Reshape()
{
    Touch();
    // Both stamps become equal here, while Add calls Touch alone, so an append leaves the shape
    // stamp as it was.
    m_shapeStamp = m_stamp;
}

void CLocationList::RemoveAll()
{
    Reshape();
    delete[] m_items;
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_allocated = 0;
    // The set is emptied, not dropped, so a walk in progress goes on with it.
    if (m_walkSet)
        m_walkSet->Clear();
}

void CLocationList::InitCapacity()
{
    Reshape();
    RemoveAll();
    m_items = NewZeroed(GROW_STEP);
    if (m_items)
        m_capacity = m_allocated = GROW_STEP;
}

void CLocationList::Copy(const CLocationList& other)
{
    // RemoveAll would free the very values about to be copied.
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
    // RemoveAll stamped the empty state; the filled list needs a stamp of its own.
    Reshape();
    if (m_walkSet)
        for (int i = 0; i < m_count; ++i)
            m_walkSet->Insert(m_items[i]);
}

void CLocationList::SetSize(int n)
{
    Reshape();
    RemoveAll();
    if (n <= 0)
        return;
    m_items = NewZeroed(n);
    if (m_items) {
        m_count = m_capacity = m_allocated = n;
        // All n values are zero and the set holds distinct values, so one insert covers them.
        if (m_walkSet)
            m_walkSet->Insert(0);
    }
}

BOOL CLocationList::Grow()
{
    if (m_count < m_capacity)
        return TRUE;
    // Keeps the addition below within the range of int.
    if (m_capacity > 0x7FFFFFFF - GROW_STEP) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    const int wanted = m_capacity + GROW_STEP;
    // Doubling or ReserveWalk left room. With capacity and storage both at 10000, one call
    // allocates 20000 but sets the capacity to 15000; the next call just raises it to 20000 here.
    if (wanted <= m_allocated) {
        m_capacity = wanted;
        return TRUE;
    }
    // Double the storage; when that much is not to be had, the step alone.
    int size = m_allocated <= 0x7FFFFFFF / 2 ? std::max(wanted, m_allocated * 2) : wanted;
    if (!Reallocate(size) && (size == wanted || !Reallocate(wanted))) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_capacity = wanted;
    return TRUE;
}

// Needs size to be at least m_count. The old array is freed after the new one is filled, so a
// failure leaves the list intact. m_capacity is left to the caller.
bool CLocationList::Reallocate(int size)
{
    // Only the values below the count are ever read.
    ULONGLONG* items = new (std::nothrow) ULONGLONG[(size_t)size];
    if (!items)
        return false;
    if (m_count > 0)
        memcpy(items, m_items, sizeof(ULONGLONG) * (size_t)m_count);
    delete[] m_items;
    m_items = items;
    m_allocated = size;
    return true;
}

BOOL CLocationList::Add(ULONGLONG value)
{
    if (!Grow())
        return FALSE;
    // The set goes first: if it throws, the array and count are still unchanged, and the two
    // agree.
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
    Reshape();
    // Duplicates are allowed in the array but stored once in the set, so the value leaves the set
    // when its last copy is gone.
    if (m_walkSet && std::find(m_items, m_items + m_count, value) == m_items + m_count)
        m_walkSet->Erase(value);
    return TRUE;
}

void CLocationList::Sort()
{
    Reshape();
    // A walk mostly appends in order: the values that keep the order stay
    // where they are, closed up; the few others (a value below the last
    // kept, or one above the next that the next keeps the order without)
    // are sorted aside and merged in from the back.
    ULONGLONG* end = m_items + m_count;
    ULONGLONG* tail = m_count > 1 ? std::is_sorted_until(m_items, end) : end;
    if (tail == end)
        return;
    // Keeps 10 12 13 out of 9 | 3 10 50 12 13: 3 is below 9, and 50 is above a 12 that still fits
    // after 10. Without the look at the next value, 50 would be kept and push 12 and 13 aside.
    auto fits = [end](const ULONGLONG* p, ULONGLONG last) {
        return *p >= last && (p + 1 == end || *p <= p[1] || p[1] < last);
    };
    // A counting pass, so that the only allocation comes before any value is moved; on failure the
    // array is still whole for the plain sort.
    size_t outside = 0;
    ULONGLONG last = tail[-1];
    for (const ULONGLONG* p = tail; p != end; ++p) {
        if (fits(p, last))
            last = *p;
        else
            ++outside;
    }
    std::vector<ULONGLONG> aside;
    try {
        aside.reserve(outside);
    } catch (const std::bad_alloc&) {
        std::sort(m_items, end);
        return;
    }
    ULONGLONG* kept = tail;
    // Makes the same choices as the counting pass: kept never passes p, so the values ahead are
    // still unwritten, and push_back stays within the reserve.
    for (ULONGLONG* p = tail; p != end; ++p) {
        if (fits(p, kept[-1]))
            *kept++ = *p;
        else
            aside.push_back(*p);
    }
    std::sort(aside.begin(), aside.end());
    // Merged from the back into the room the values set aside left.
    ULONGLONG* out = end;
    size_t n = aside.size();
    // Once the values set aside run out, the kept ones left at the front are already in place.
    while (n > 0) {
        if (kept != m_items && kept[-1] > aside[n - 1])
            *--out = *--kept;
        else
            *--out = aside[--n];
    }
}

bool CLocationList::Contains(ULONGLONG value) const
{
    if (const CLocationSet* set = WalkSet())
        return set->Contains(value);
    return m_count > 0 && std::find(m_items, m_items + m_count, value) != m_items + m_count;
}

bool CLocationList::ContainsSorted(ULONGLONG value) const
{
    return m_count > 0 && std::binary_search(m_items, m_items + m_count, value);
}

CLocationSet* CLocationList::WalkSet() const
{
    if (!m_walking || m_walkSetTried)
        return m_walkSet.get();
    // Set before the attempt, so that a failure is not repeated at each later question.
    m_walkSetTried = true;
    try {
        auto set = std::make_unique<CLocationSet>();
        set->Reserve((size_t)m_count + m_walkReserve + 64);
        for (int i = 0; i < m_count; ++i)
            set->Insert(m_items[i]);
        m_walkSet = std::move(set);
    } catch (const std::bad_alloc&) {
        // Linear searches then; slower, still right.
        m_walkSet.reset();
    }
    return m_walkSet.get();
}

void CLocationList::BeginWalk()
{
    m_walkSet.reset();
    m_walkSetTried = false;
    m_walkReserve = 0;
    m_walking = true;
}

void CLocationList::ReserveWalk(size_t count)
{
    if (!m_walking)
        return;
    // The result is ignored because Add can still grow the storage by itself. m_capacity stays
    // put, and Grow later finds the room through m_allocated.
    const size_t room = (size_t)m_count + count;
    if (room > (size_t)m_allocated && room <= 0x7FFFFFFF)
        Reallocate((int)room);
    if (!m_walkSet) {
        // No set yet: the figure waits for WalkSet to size the table with it.
        m_walkReserve = count;
        return;
    }
    try {
        m_walkSet->Reserve(m_walkSet->Size() + count);
    } catch (const std::bad_alloc&) {
    }
}

void CLocationList::EndWalk()
{
    m_walking = false;
    m_walkSet.reset();
    m_walkSetTried = false;
    Sort();
}

// Follows the chain from each listed value in turn. With 5 listed and entries 5 to 6 to 9, asking
// for 9 reads 6, then 9, and returns true.
bool CLocationList::ChainsContain(ULONGLONG cluster, int copy, const CDiskVolume& volume) const
{
    if (Contains(cluster))
        return true;
    DWORD low = volume.GetFirstClusterNumber();
    DWORD last = volume.GetLastClusterNumber();
    // FAT entries are read as 32-bit values, so a larger number cannot turn up in a chain.
    if (cluster > 0xFFFFFFFFull)
        return false;
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i] > 0xFFFFFFFFull)
            continue;
        DWORD cur = (DWORD)m_items[i];
        // The step limit ends a chain that loops through several clusters; the next == cur test
        // catches one that points at itself.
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

// Null entries are skipped. The pointers are kept for the destructor, so the lists must outlive
// this object.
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

CRisingLookup::CRisingLookup(const CLocationList& list)
    : m_list(list), m_shape(list.ShapeStamp()), m_head(list.m_count),
      m_sorted(list.m_count <= 1 || std::is_sorted(list.m_items, list.m_items + list.m_count))
{
}

bool CRisingLookup::Contains(ULONGLONG value)
{
    // m_count is a public field, so it is compared as well as the stamp; the cursor must not read
    // past a shortened list.
    if (!m_sorted || m_list.ShapeStamp() != m_shape || m_list.m_count < m_head || value < m_last)
        return m_list.Contains(value);
    m_last = value;
    // Values before m_at are below the last one asked for, so a whole rising series costs one
    // pass. In 3 7 9, asking 7 stops at index 1, 8 moves on to index 2 and fails, and 5 then goes
    // to the list's own test.
    while (m_at < m_head && m_list.m_items[m_at] < value)
        ++m_at;
    return m_at < m_head && m_list.m_items[m_at] == value;
}
