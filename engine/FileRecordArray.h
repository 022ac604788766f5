// A small growable array of records kept by the document: records sit at
// positions 1 to the count, position 0 stays empty; the capacity starts at 30
// and grows by 30.
#pragma once

#include "engine/FileRecord.h"

class CFileRecordArray {
public:
    static const int GROW_STEP = 30;

    CFileRecordArray();
    ~CFileRecordArray();
    CFileRecordArray(const CFileRecordArray&) = delete;
    CFileRecordArray& operator=(const CFileRecordArray&) = delete;

    // Deletes the records; count and capacity become 0.
    void RemoveAll();
    // Makes room for one more record and counts it; the new count, or 0
    // when memory runs out (nothing changed then).
    int Grow();
    // Copies the record to the new last position; the new count (0 on failure).
    int Add(const CFileRecord& record);
    // Position 0 to the capacity - 1; null outside.
    CFileRecord* GetAt(int position);
    const CFileRecord* GetAt(int position) const;
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }

    int m_count = 0;
    int m_capacity = 0;
    CFileRecord* m_records = nullptr;
};
