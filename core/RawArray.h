// CRawArray: a growable block of fixed-size elements on the plain heap,
// copied byte for byte, and the run lists and sorted sets built on it.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CRawArray {
public:
    CRawArray() { Reset(); }
    ~CRawArray() { FreeData(); }
    CRawArray(const CRawArray&) = delete;
    CRawArray& operator=(const CRawArray&) = delete;
    CRawArray(CRawArray&& other) noexcept;
    CRawArray& operator=(CRawArray&& other) noexcept;

    // Zeroes every field without freeing the block.
    void Reset();
    // Empty array of elementSize bytes per element, automatic growth.
    void Init(int elementSize);
    // Releases the block; the array is empty afterwards.
    void FreeData();

    // Copy one element out or in; false (nothing copied) outside 0..count-1.
    bool GetAt(int index, void* out) const;
    bool SetAt(int index, const void* in);
    // Appends one element; its index, or -1 when the block could not grow.
    int Add(const void* element);
    // Sets the count; growBy -1 keeps the current step, 0 is automatic.
    // When the block cannot be allocated the array is left as it was.
    void SetSize(int newCount, int growBy = -1);
    // A negative index does nothing; an index at or past the count grows it.
    void SetAtGrow(int index, const void* element);
    // Inserts n elements taken from the caller's array before index; an index
    // at or past the count places them at index.
    void InsertAt(int index, const void* elements, int n);
    // Removes n elements at index; out-of-range requests do nothing.
    void RemoveAt(int index, int n = 1);
    // Appends every element of other; false for other element sizes or
    // when the block could not grow (the array is then unchanged).
    bool Append(const CRawArray& other);

    BYTE* GetData() { return m_data; }
    const BYTE* GetData() const { return m_data; }
    int GetCount() const { return m_count; }
    int GetSize() const { return m_count; }
    int GetElementSize() const { return m_elementSize; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowBy() const { return m_growBy; }

protected:
    BYTE* ElementPtr(int index) { return m_data + (size_t)index * (size_t)m_elementSize; }
    const BYTE* ElementPtr(int index) const { return m_data + (size_t)index * (size_t)m_elementSize; }

    BYTE* m_data;
    int m_count;
    int m_elementSize;
    int m_capacity;
    int m_growBy;
};

// Test hook: blocks above maxBytes fail as an allocation failure would
// (0 restores the default limit).
void SetRawArrayAllocationLimitForTest(size_t maxBytes);

struct RunEntry {
    ULONGLONG start;
    ULONGLONG length;
};

struct KeyedRunEntry {
    ULONGLONG key;
    ULONGLONG start;
    ULONGLONG length;
};

struct RunEntry32 {
    DWORD start;
    DWORD length;
};

struct PairMapEntry {
    DWORD value;
    DWORD key1;
    DWORD key2;
};

// Extents {start, length}; start 0 is a hole. Contiguous extents merge.
class CRunList : public CRawArray {
public:
    CRunList();
    // Index of the run that now holds the extent; -1 when the list could not grow.
    int AddRun(ULONGLONG start, ULONGLONG length);
    // Appends other's runs (the first is not merged) and takes over its total
    // and continuation. False when the list could not grow.
    bool Append(const CRunList& other);
    RunEntry GetRun(int index) const;
    // The lengths appended so far, holes included.
    ULONGLONG GetTotal() const { return m_total; }
    // Where the next run would continue the last one (0 after a hole).
    ULONGLONG GetNextStart() const { return m_nextStart; }

    ULONGLONG m_total;
    ULONGLONG m_nextStart;
};

// Extents {key, start, length}; runs merge only under the same key.
class CKeyedRunList : public CRawArray {
public:
    CKeyedRunList();
    int AddRun(ULONGLONG key, ULONGLONG start, ULONGLONG length);
    KeyedRunEntry GetRun(int index) const;

    ULONGLONG m_total;
    ULONGLONG m_lastKey;
    ULONGLONG m_nextStart;
};

// 32-bit extents {start, length}.
class CRunList32 : public CRawArray {
public:
    CRunList32();
    int AddRun(DWORD start, DWORD length);
    RunEntry32 GetRun(int index) const;

    DWORD m_total;
    DWORD m_nextStart;
};

// Set of 32-bit values, ascending unsigned once sorted.
class CDwordSet : public CRawArray {
public:
    CDwordSet();
    void Sort();
    bool ContainsLinear(DWORD v) const;
    // Binary search; needs sorted contents.
    bool Contains(DWORD v) const;
    // Index where v now is; -1 when the set could not grow.
    int Insert(DWORD v);
    DWORD GetValue(int index) const;
};

// Values by the key pair (key1, key2), sorted by key1 then key2.
class CPairMap : public CRawArray {
public:
    CPairMap();
    void Sort();
    bool LookupLinear(DWORD key1, DWORD key2, DWORD* value) const;
    bool Lookup(DWORD key1, DWORD key2, DWORD* value) const;
    // Index of the entry; added is 1 for a new entry, 0 when the key pair was
    // already there (its value is left as it was). -1 when the map could not grow.
    int Insert(DWORD key1, DWORD key2, DWORD value, int* added);
    PairMapEntry GetEntry(int index) const;
};

// Set of 64-bit values.
class CQwordSet : public CRawArray {
public:
    CQwordSet();
    void Sort();
    bool ContainsLinear(ULONGLONG v) const;
    bool Contains(ULONGLONG v) const;
    // Binary insert as CDwordSet::Insert.
    int Insert(ULONGLONG v);
    ULONGLONG GetValue(int index) const;
};
