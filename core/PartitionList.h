// One volume found on a disk, and a list of them kept sorted by start sector
// with no two entries of the same start.
#pragma once

#include "platform/win32/Win32Types.h"

class CPartitionEntry {
public:
    CPartitionEntry() { Clear(); }

    void Clear();
    void CopyFrom(const CPartitionEntry& other);
    // Copies text into the label or file-system name, cut to fit.
    void SetLabel(const char* text);
    void SetFsName(const char* text);

    ULONGLONG m_startSector;
    ULONGLONG m_sectorCount;
    WORD m_fsCode;
    WORD m_groupKind; // 0 partition, 8 AIX logical volume, 9 HP-UX logical volume
    char m_label[30];
    char m_fsName[10];
    WORD m_lvNumber;
};

class CPartitionList {
public:
    CPartitionList() = default;
    ~CPartitionList() { Free(); }
    CPartitionList(const CPartitionList&) = delete;
    CPartitionList& operator=(const CPartitionList&) = delete;

    void Free();
    // Free, then room for 4 cleared entries.
    void Reset();
    // Room for one more entry; false (after message 51303) when memory runs out.
    bool Grow();
    // True when the entry is in the list afterwards (also when its start was there already).
    bool InsertSorted(const CPartitionEntry& entry);
    bool ContainsStart(ULONGLONG start) const;

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    const CPartitionEntry& GetAt(int index) const { return m_entries[index]; }
    CPartitionEntry& GetAt(int index) { return m_entries[index]; }

private:
    int m_count = 0;
    int m_capacity = 0;
    CPartitionEntry* m_entries = nullptr;
};
