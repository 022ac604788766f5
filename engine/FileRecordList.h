// The list type of every result list and folder listing: records by value in
// blocks of 256 that never move while records are added, with an optional
// sorted view for the list's columns.
#pragma once

#include "engine/FileRecord.h"

#include <vector>

class CDiskVolume;

// Sort columns.
enum RecordColumn : int {
    RECORD_COLUMN_NAME = 0,
    RECORD_COLUMN_SHORT_NAME = 1,
    RECORD_COLUMN_STATE = 2,
    RECORD_COLUMN_POSITION = 3,
    RECORD_COLUMN_SIZE = 4,
    RECORD_COLUMN_CREATED = 5,
    RECORD_COLUMN_MODIFIED = 6,
    RECORD_COLUMN_ACCESSED = 7,
    RECORD_COLUMN_EXTENSION = 8,
    RECORD_COLUMN_PARENT = 9,
};

// What the sort asks of the document. The document implements it; a null
// context sorts as without a document.
class IRecordSortContext {
public:
    virtual ~IRecordSortContext() = default;
    // String id of the record's state text (the state column).
    virtual LONG GetStateTextId(const CFileRecord& record) const = 0;
    // The document's current volume, or null.
    virtual const CDiskVolume* GetVolume() const = 0;
};

// Column and direction (1 ascending, otherwise descending) with what the
// comparison needs of the document.
struct CRecordSortKey {
    int column = RECORD_COLUMN_NAME;
    int direction = 1;
    WORD fsCode = 0;
    bool hasDocument = false;
};

typedef int (*FileRecordCompare)(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key);

// Folders before files, "." then ".." on top of the folders (whatever the
// direction), then the column.
int CompareFileRecords(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key);
// CompareFileRecords, then the names (case-insensitive, in the same
// direction) where the column is equal: the result pages' order.
int CompareFileRecordsThenNames(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key);

// Returns 0 for the record sought.
typedef int (*FileRecordPredicate)(const CFileRecord* record, void* context);

class CFileRecordList {
public:
    static const int BLOCK_RECORDS = 256;
    static const int BLOCK_TABLE_STEP = 128;

    CFileRecordList();
    ~CFileRecordList();
    CFileRecordList(const CFileRecordList&) = delete;
    CFileRecordList& operator=(const CFileRecordList&) = delete;

    void RemoveAll();
    // Deletes a list made with new (the engine's folder listings).
    void Delete() { delete this; }
    // Slot m_count (not counted yet); null with message 51303 when memory runs out.
    CFileRecord* AllocSlot();
    // Copies the record in; the sorted view is not updated. False for a null
    // record or when memory runs out.
    BOOL Add(const CFileRecord* record);
    BOOL Add(const CFileRecord& record) { return Add(&record); }
    // As Add, the record's name handed over (CFileRecord::TakeFrom).
    BOOL AddTaking(CFileRecord& record);
    // Through the sorted view when there is one; null out of range.
    CFileRecord* GetAt(int index);
    const CFileRecord* GetAt(int index) const;
    const char* GetName(int index) const;
    BOOL SetName(int index, const char* text);
    // True on an empty list, false out of range. Later records move down one
    // place; a sorted view stays sorted over the remaining records.
    BOOL RemoveAt(int index);
    CFileRecord* FindFirst(void* context, FileRecordPredicate predicate);
    // Direction 0 or an empty list leaves the list unsorted. Stable: records
    // that compare equal keep their storage order. With CompareFileRecords or
    // CompareFileRecordsThenNames installed, each record's keys are read once
    // and the records are reached only where the keys tie.
    void Sort(int column, int direction, const IRecordSortContext* document);
    void ClearSortedView() { m_index.clear(); }
    bool IsSorted() const { return !m_index.empty(); }
    int GetCount() const { return m_count; }

    int m_count;
    int m_blockCount;
    CFileRecord** m_blocks;
    FileRecordCompare m_compare;

private:
    CFileRecord* Storage(int index) const;
    // Sorts view (storage indexes) by the installed comparison alone.
    void SortByComparison(std::vector<int>& view, const CRecordSortKey& key) const;
    // False when the key rows cannot be allocated (view is then untouched).
    bool SortByKeys(std::vector<int>& view, const CRecordSortKey& key, bool thenNames) const;
    // Sorted view: storage indexes in sorted order; empty when unsorted.
    std::vector<int> m_index;
};

// Test hook: at most maxBlocks blocks of records can be allocated (0: no limit).
void SetFileRecordBlockLimitForTest(int maxBlocks);
