// A growable list of 32-bit values (cluster and record-number lists), grown
// in steps of 5000 values.
#pragma once

#include "platform/win32/Win32Types.h"

class CDiskVolume;

class CDwordList {
public:
    static const int GROW_STEP = 5000;

    CDwordList() = default;
    ~CDwordList() { RemoveAll(); }
    CDwordList(const CDwordList&) = delete;
    CDwordList& operator=(const CDwordList&) = delete;

    void RemoveAll();
    // Empty with room for 5000 values (empty on failure).
    void InitCapacity();
    // Same count, capacity and values as other (empty on failure).
    void Copy(const CDwordList& other);
    // n zeroed values.
    void SetSize(int n);
    // Room for one more value; message 51303 and false when memory runs out.
    BOOL Grow();
    BOOL Add(DWORD value);
    BOOL RemoveAt(int index);
    void Sort();
    bool Contains(DWORD value) const;
    // Binary search; valid after Sort.
    bool ContainsSorted(DWORD value) const;
    // The cluster is a value, or lies on the FAT chain (in that copy) of one.
    bool ChainsContain(DWORD cluster, int copy, const CDiskVolume& volume) const;

    DWORD GetAt(int index) const { return index >= 0 && index < m_count ? m_items[index] : 0; }
    int GetCount() const { return m_count; }

    int m_count = 0;
    int m_capacity = 0;
    DWORD* m_items = nullptr;
};
