// A growable list of 64-bit locations and record numbers (sectors, clusters,
// MFT records, inodes), grown in steps of 5000 values (the storage behind
// them is doubled, so long lists are not copied at every step). While a
// walk appends to it, membership is answered by a hash set, made at the
// first question and kept up from then on (a walk that only appends pays
// for none); the walk sorts the list when it ends, so that later binary
// searches hold.
#pragma once

#include "engine/LocationSet.h"
#include "platform/win32/Win32Types.h"

#include <initializer_list>
#include <memory>
#include <vector>

class CDiskVolume;

class CLocationList {
public:
    static const int GROW_STEP = 5000;

    CLocationList() = default;
    ~CLocationList() { RemoveAll(); }
    CLocationList(const CLocationList&) = delete;
    CLocationList& operator=(const CLocationList&) = delete;

    void RemoveAll();
    // Empty with room for 5000 values (empty on failure).
    void InitCapacity();
    // Same count, capacity and values as other (empty on failure).
    void Copy(const CLocationList& other);
    // n zeroed values.
    void SetSize(int n);
    // Room for one more value; message 51303 and false when memory runs out.
    BOOL Grow();
    BOOL Add(ULONGLONG value);
    BOOL RemoveAt(int index);
    void Sort();
    // The hash set while a walk is on, else a linear search.
    bool Contains(ULONGLONG value) const;
    // Binary search; valid after Sort.
    bool ContainsSorted(ULONGLONG value) const;
    // The cluster is a value, or lies on the FAT chain (in that copy) of one.
    bool ChainsContain(ULONGLONG cluster, int copy, const CDiskVolume& volume) const;

    // Membership by hash set from here until EndWalk, which sorts the list.
    void BeginWalk();
    // While walking: room for count more values without growing the list
    // or the hash set (left as they are when memory runs short).
    void ReserveWalk(size_t count);
    void EndWalk();
    bool IsWalking() const { return m_walking; }

    ULONGLONG GetAt(int index) const { return index >= 0 && index < m_count ? m_items[index] : 0; }
    int GetCount() const { return m_count; }
    // Unique in the process to this list's content as the member functions
    // last left it: a copy kept beside the list is current while it is equal.
    unsigned long long Stamp() const { return m_stamp; }
    // The same for the values but the ones appended since: kept by Add.
    unsigned long long ShapeStamp() const { return m_shapeStamp; }

    int m_count = 0;
    int m_capacity = 0;
    ULONGLONG* m_items = nullptr;

private:
    // After any change; Reshape after any but an append.
    void Touch();
    void Reshape();
    // Storage for size values, the current ones copied; false when short.
    bool Reallocate(int size);
    // The walk's hash set, made of the values at the first use; null when
    // no walk is on or memory ran short (linear searches then).
    CLocationSet* WalkSet() const;

    int m_allocated = 0; // values m_items has room for, m_capacity or more
    unsigned long long m_stamp = 0;
    unsigned long long m_shapeStamp = 0;
    bool m_walking = false;
    mutable bool m_walkSetTried = false;
    mutable size_t m_walkReserve = 0; // extra room for the set when it is made
    mutable std::unique_ptr<CLocationSet> m_walkSet;
};

// Membership of rising values among the values a list held when the lookup
// was made, by a cursor that only moves forward; the list's own test when
// those were not sorted, the list has since changed other than by appending,
// or a value comes lower than the last. Values appended later are not looked
// at by the cursor: for lists that only take values already passed.
class CRisingLookup {
public:
    explicit CRisingLookup(const CLocationList& list);
    bool Contains(ULONGLONG value);

private:
    const CLocationList& m_list;
    const unsigned long long m_shape;
    const int m_head;
    const bool m_sorted;
    int m_at = 0;
    ULONGLONG m_last = 0;
};

// Starts a walk on each list and ends it (sorting) on every way out of the
// scope: finished, cancelled or failed.
class CLocationListWalk {
public:
    CLocationListWalk(std::initializer_list<CLocationList*> lists);
    ~CLocationListWalk();
    CLocationListWalk(const CLocationListWalk&) = delete;
    CLocationListWalk& operator=(const CLocationListWalk&) = delete;

private:
    std::vector<CLocationList*> m_lists;
};
