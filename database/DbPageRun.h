// Page-number runs of one found object: which page numbers it holds and
// where each page lies in the object's virtual file (its pages end to end
// in the order found). Consecutive pages collapse into ranges; scattered
// ones go into lists of at most DB_PAGE_LIST_CAPACITY entries.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>
#include <vector>

const int DB_PAGE_LIST_CAPACITY = 25600;
// Trailing consecutive entries of a list that become a range.
const int DB_PAGE_RANGE_MIN = 10;

enum DbPageRunKind : int { DB_RUN_RANGE = 0, DB_RUN_LIST = 1 };

class CDbPageRun {
public:
    void Clear();
    void FreeList();
    ULONGLONG GetPageOffset(DWORD page) const;
    // True when the run holds the page (a list only when it is in the list).
    bool HoldsPage(DWORD page) const;
    bool ConvertToList();
    int CountTrailingConsecutive() const;
    bool Compact();

    int kind = DB_RUN_RANGE;
    ULONGLONG offset = 0;
    DWORD firstPage = 0;
    DWORD lastPage = 0;
    int count = 0;
    std::vector<DWORD> pages; // list runs: the page numbers in the order added
};

class CDbPageRunList {
public:
    bool AddPage(ULONGLONG offset, DWORD page);
    bool FindPageOffset(DWORD page, ULONGLONG* offset) const;
    bool AddRangeRun(ULONGLONG offset, DWORD page);
    bool AddListRun(ULONGLONG offset, DWORD page);
    bool AppendToList(ULONGLONG offset, DWORD page);
    // Takes the other list's runs (the other is left empty) and its current run.
    bool Append(CDbPageRunList& other);
    CDbPageRun* GetAt(int index) const;
    int GetCount() const { return (int)m_runs.size(); }
    CDbPageRun* GetCurrent() const { return m_current; }
    void RemoveAll();

private:
    std::vector<std::unique_ptr<CDbPageRun>> m_runs;
    CDbPageRun* m_current = nullptr;
};
