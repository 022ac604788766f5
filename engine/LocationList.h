// A growable list of 64-bit locations and record numbers (sectors, clusters,
// MFT records, inodes), grown in steps of 5000 values (the storage behind
// them is doubled, so long lists are not copied at every step). While a
// walk appends to it, membership is answered by a hash set; the walk sorts
// the list when it ends, so that later binary searches hold.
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
    // While walking: room for count more values without growing the hash
    // set (left as it is when memory runs short).
    void ReserveWalk(size_t count);
    void EndWalk();
    bool IsWalking() const { return m_walkSet != nullptr; }

    ULONGLONG GetAt(int index) const { return index >= 0 && index < m_count ? m_items[index] : 0; }
    int GetCount() const { return m_count; }
    // Unique in the process to this list's content as the member functions
    // last left it: a copy kept beside the list is current while it is equal.
    unsigned long long Stamp() const { return m_stamp; }

    int m_count = 0;
    int m_capacity = 0;
    ULONGLONG* m_items = nullptr;

private:
    void Touch();

    int m_allocated = 0; // values m_items has room for, m_capacity or more
    unsigned long long m_stamp = 0;
    std::unique_ptr<CLocationSet> m_walkSet;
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
