#include "core/RawArray.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// No block may exceed this many bytes (the sizes are 32-bit counts of
// 32-bit element sizes, so this only matters for absurd requests).
constexpr size_t kDefaultMaxBlockBytes = (size_t)1 << 40;
std::atomic<size_t> g_maxBlockBytes{kDefaultMaxBlockBytes};

// Zeroed block of count elements, or nullptr when it cannot be had.
BYTE* AllocateBlock(int count, int elementSize)
{
    size_t bytes = 0;
    if (count <= 0 || elementSize <= 0 || __builtin_mul_overflow((size_t)count, (size_t)elementSize, &bytes))
        return nullptr;
    if (bytes > g_maxBlockBytes.load())
        return nullptr;
    return (BYTE*)std::calloc((size_t)count, (size_t)elementSize);
}

template <typename T>
int Compare(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int ComparePair(const PairMapEntry& a, const PairMapEntry& b)
{
    int c = Compare(a.key1, b.key1);
    return c != 0 ? c : Compare(a.key2, b.key2);
}

template <typename T>
T ElementAt(const CRawArray& array, int index)
{
    T value{};
    array.GetAt(index, &value);
    return value;
}

// Binary search over count sorted elements; cmp(element) compares the sought
// key with the element.
template <typename T, typename Cmp>
bool BinarySearch(const CRawArray& array, Cmp cmp)
{
    int lo = 0;
    int hi = array.GetCount() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = cmp(ElementAt<T>(array, mid));
        if (c == 0)
            return true;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

// Binary insert: the index of an equal element, or of the element inserted.
// found is set when an equal element was there.
template <typename T, typename Cmp>
int BinaryInsert(CRawArray& array, const T& element, Cmp cmp, bool* found)
{
    *found = false;
    int count = array.GetCount();
    if (count == 0)
        return array.Add(&element) < 0 ? -1 : 0;
    int lo = 0;
    int hi = count - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        int c = cmp(element, ElementAt<T>(array, mid));
        if (c == 0) {
            *found = true;
            return mid;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    int position = count;
    if (lo < count) {
        int c = cmp(element, ElementAt<T>(array, lo));
        if (c == 0) {
            *found = true;
            return lo;
        }
        position = c > 0 ? lo + 1 : lo;
    }
    array.InsertAt(position, &element, 1);
    if (array.GetCount() != count + 1)
        return -1;
    return position;
}
}

void SetRawArrayAllocationLimitForTest(size_t maxBytes)
{
    g_maxBlockBytes = maxBytes ? maxBytes : kDefaultMaxBlockBytes;
}

CRawArray::CRawArray(CRawArray&& other) noexcept
    : m_data(other.m_data), m_count(other.m_count), m_elementSize(other.m_elementSize),
      m_capacity(other.m_capacity), m_growBy(other.m_growBy)
{
    other.Reset();
}

CRawArray& CRawArray::operator=(CRawArray&& other) noexcept
{
    if (this != &other) {
        FreeData();
        m_data = other.m_data;
        m_count = other.m_count;
        m_elementSize = other.m_elementSize;
        m_capacity = other.m_capacity;
        m_growBy = other.m_growBy;
        other.Reset();
    }
    return *this;
}

void CRawArray::Reset()
{
    m_data = nullptr;
    m_count = 0;
    m_elementSize = 0;
    m_capacity = 0;
    m_growBy = 0;
}

void CRawArray::Init(int elementSize)
{
    FreeData();
    m_elementSize = elementSize > 0 ? elementSize : 0;
    m_growBy = 0;
}

void CRawArray::FreeData()
{
    std::free(m_data);
    m_data = nullptr;
    m_count = 0;
    m_capacity = 0;
}

bool CRawArray::GetAt(int index, void* out) const
{
    if (index < 0 || index >= m_count || !out)
        return false;
    std::memcpy(out, ElementPtr(index), (size_t)m_elementSize);
    return true;
}

bool CRawArray::SetAt(int index, const void* in)
{
    if (index < 0 || index >= m_count || !in)
        return false;
    std::memcpy(ElementPtr(index), in, (size_t)m_elementSize);
    return true;
}

int CRawArray::Add(const void* element)
{
    int index = m_count;
    if (index == INT_MAX)
        return -1;
    SetSize(index + 1, -1);
    if (m_count != index + 1)
        return -1;
    if (element)
        std::memcpy(ElementPtr(index), element, (size_t)m_elementSize);
    return index;
}

void CRawArray::SetSize(int newCount, int growBy)
{
    if (newCount < 0)
        return;
    if (growBy != -1)
        m_growBy = growBy;
    if (newCount == 0) {
        FreeData();
        return;
    }
    if (!m_data) {
        BYTE* block = AllocateBlock(newCount, m_elementSize);
        if (!block)
            return;
        m_data = block;
        m_capacity = newCount;
        m_count = newCount;
        return;
    }
    if (newCount <= m_capacity) {
        m_count = newCount;
        return;
    }
    int64_t step = m_growBy;
    if (step <= 0)
        step = std::clamp<int64_t>(m_count / 8, 4, 1024);
    int64_t capacity = std::min<int64_t>((int64_t)m_capacity + step, INT_MAX);
    if (capacity < newCount)
        capacity = newCount;
    BYTE* block = AllocateBlock((int)capacity, m_elementSize);
    if (!block)
        return;
    std::memcpy(block, m_data, (size_t)m_count * (size_t)m_elementSize);
    std::free(m_data);
    m_data = block;
    m_capacity = (int)capacity;
    m_count = newCount;
}

void CRawArray::SetAtGrow(int index, const void* element)
{
    if (index < 0)
        return;
    if (index >= m_count) {
        if (index == INT_MAX)
            return;
        SetSize(index + 1, -1);
        if (m_count != index + 1)
            return;
    }
    SetAt(index, element);
}

void CRawArray::InsertAt(int index, const void* elements, int n)
{
    if (index < 0 || n <= 0 || !elements || m_elementSize <= 0)
        return;
    size_t bytes = (size_t)n * (size_t)m_elementSize;
    // The caller's elements may lie in our own block, which growing frees.
    std::vector<BYTE> copy((const BYTE*)elements, (const BYTE*)elements + bytes);
    int oldCount = m_count;
    if (index >= oldCount) {
        if ((int64_t)index + n > INT_MAX)
            return;
        SetSize(index + n, -1);
        if (m_count != index + n)
            return;
    } else {
        if ((int64_t)oldCount + n > INT_MAX)
            return;
        SetSize(oldCount + n, -1);
        if (m_count != oldCount + n)
            return;
        std::memmove(ElementPtr(index + n), ElementPtr(index), (size_t)(oldCount - index) * (size_t)m_elementSize);
    }
    std::memcpy(ElementPtr(index), copy.data(), bytes);
}

void CRawArray::RemoveAt(int index, int n)
{
    if (index < 0 || n < 0 || (int64_t)index + n > m_count)
        return;
    int tail = m_count - index - n;
    if (tail > 0)
        std::memmove(ElementPtr(index), ElementPtr(index + n), (size_t)tail * (size_t)m_elementSize);
    m_count -= n;
}

bool CRawArray::Append(const CRawArray& other)
{
    if (other.m_count == 0)
        return true;
    if (other.m_elementSize != m_elementSize)
        return false;
    int oldCount = m_count;
    int added = other.m_count;
    if ((int64_t)oldCount + added > INT_MAX)
        return false;
    // InsertAt copies the source first, so appending an array to itself works.
    InsertAt(oldCount, other.m_data, added);
    return m_count == oldCount + added;
}

// Run lists ------------------------------------------------------------------

namespace {
// Extends the last run when the new one continues it (the next place, or a
// hole after a hole, within the same group), else appends it.
template <typename Entry, typename Size>
int AddOrExtendRun(CRawArray& list, const Entry& run, bool sameGroup, Size& total, Size& nextStart)
{
    int index = list.GetCount() - 1;
    bool continues = index >= 0 && sameGroup &&
                     ((run.start != 0 && run.start == nextStart) || (run.start == 0 && nextStart == 0));
    if (continues) {
        Entry last = ElementAt<Entry>(list, index);
        last.length += run.length;
        list.SetAt(index, &last);
    } else {
        index = list.Add(&run);
        if (index < 0)
            return -1;
    }
    total += run.length;
    nextStart = run.start != 0 ? run.start + run.length : 0;
    return index;
}

template <typename T>
void SortValues(CRawArray& set)
{
    T* values = (T*)set.GetData();
    if (values)
        std::sort(values, values + set.GetCount());
}

template <typename T>
bool ContainsValueLinear(const CRawArray& set, T v)
{
    for (int i = 0; i < set.GetCount(); ++i)
        if (ElementAt<T>(set, i) == v)
            return true;
    return false;
}

template <typename T>
bool ContainsValue(const CRawArray& set, T v)
{
    return BinarySearch<T>(set, [v](T e) { return Compare(v, e); });
}

template <typename T>
int InsertValue(CRawArray& set, T v)
{
    bool found;
    return BinaryInsert(set, v, [](T a, T b) { return Compare(a, b); }, &found);
}
} // namespace

CRunList::CRunList() : m_total(0), m_nextStart(0)
{
    Init(sizeof(RunEntry));
}

int CRunList::AddRun(ULONGLONG start, ULONGLONG length)
{
    return AddOrExtendRun(*this, RunEntry{start, length}, true, m_total, m_nextStart);
}

bool CRunList::Append(const CRunList& other)
{
    // An empty list has no continuation to take over.
    if (other.m_count == 0)
        return true;
    ULONGLONG total = other.m_total;
    ULONGLONG nextStart = other.m_nextStart;
    if (!CRawArray::Append(other))
        return false;
    m_total += total;
    m_nextStart = nextStart;
    return true;
}

RunEntry CRunList::GetRun(int index) const
{
    return ElementAt<RunEntry>(*this, index);
}

CKeyedRunList::CKeyedRunList() : m_total(0), m_lastKey(0), m_nextStart(0)
{
    Init(sizeof(KeyedRunEntry));
}

int CKeyedRunList::AddRun(ULONGLONG key, ULONGLONG start, ULONGLONG length)
{
    int index = AddOrExtendRun(*this, KeyedRunEntry{key, start, length}, key == m_lastKey, m_total, m_nextStart);
    if (index >= 0)
        m_lastKey = key;
    return index;
}

KeyedRunEntry CKeyedRunList::GetRun(int index) const
{
    return ElementAt<KeyedRunEntry>(*this, index);
}

CRunList32::CRunList32() : m_total(0), m_nextStart(0)
{
    Init(sizeof(RunEntry32));
}

int CRunList32::AddRun(DWORD start, DWORD length)
{
    return AddOrExtendRun(*this, RunEntry32{start, length}, true, m_total, m_nextStart);
}

RunEntry32 CRunList32::GetRun(int index) const
{
    return ElementAt<RunEntry32>(*this, index);
}

// Sets ------------------------------------------------------------------------

CDwordSet::CDwordSet()
{
    Init(sizeof(DWORD));
}

void CDwordSet::Sort()
{
    SortValues<DWORD>(*this);
}

bool CDwordSet::ContainsLinear(DWORD v) const
{
    return ContainsValueLinear(*this, v);
}

bool CDwordSet::Contains(DWORD v) const
{
    return ContainsValue(*this, v);
}

int CDwordSet::Insert(DWORD v)
{
    return InsertValue(*this, v);
}

DWORD CDwordSet::GetValue(int index) const
{
    return ElementAt<DWORD>(*this, index);
}

CPairMap::CPairMap()
{
    Init(sizeof(PairMapEntry));
}

void CPairMap::Sort()
{
    PairMapEntry* entries = (PairMapEntry*)m_data;
    if (entries)
        std::sort(entries, entries + m_count,
                  [](const PairMapEntry& a, const PairMapEntry& b) { return ComparePair(a, b) < 0; });
}

bool CPairMap::LookupLinear(DWORD key1, DWORD key2, DWORD* value) const
{
    for (int i = 0; i < m_count; ++i) {
        PairMapEntry e = GetEntry(i);
        if (e.key1 == key1 && e.key2 == key2) {
            if (value)
                *value = e.value;
            return true;
        }
    }
    return false;
}

bool CPairMap::Lookup(DWORD key1, DWORD key2, DWORD* value) const
{
    PairMapEntry key{0, key1, key2};
    PairMapEntry hit{};
    bool found = BinarySearch<PairMapEntry>(*this, [&](const PairMapEntry& e) {
        int c = ComparePair(key, e);
        if (c == 0)
            hit = e;
        return c;
    });
    if (found && value)
        *value = hit.value;
    return found;
}

int CPairMap::Insert(DWORD key1, DWORD key2, DWORD value, int* added)
{
    PairMapEntry entry{value, key1, key2};
    bool found;
    int index = BinaryInsert(*this, entry, ComparePair, &found);
    if (added)
        *added = (index >= 0 && !found) ? 1 : 0;
    return index;
}

PairMapEntry CPairMap::GetEntry(int index) const
{
    return ElementAt<PairMapEntry>(*this, index);
}

CQwordSet::CQwordSet()
{
    Init(sizeof(ULONGLONG));
}

void CQwordSet::Sort()
{
    SortValues<ULONGLONG>(*this);
}

bool CQwordSet::ContainsLinear(ULONGLONG v) const
{
    return ContainsValueLinear(*this, v);
}

bool CQwordSet::Contains(ULONGLONG v) const
{
    return ContainsValue(*this, v);
}

int CQwordSet::Insert(ULONGLONG v)
{
    return InsertValue(*this, v);
}

ULONGLONG CQwordSet::GetValue(int index) const
{
    return ElementAt<ULONGLONG>(*this, index);
}
