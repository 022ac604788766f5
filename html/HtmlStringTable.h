// A growable table whose rows are string lists: tag attributes (name,
// value), link targets, drop-down options, form fields.
#pragma once

#include "html/HtmlStringList.h"

// Owns its rows, so copying is disabled and Assign makes the deep copy; a row pointer is valid
// until that row is removed.
class CHtmlStringTable {
public:
    CHtmlStringTable() = default;
    ~CHtmlStringTable();
    CHtmlStringTable(const CHtmlStringTable&) = delete;
    CHtmlStringTable& operator=(const CHtmlStringTable&) = delete;

    int AppendRow();
    int AddRow(const char* const* texts, int n);
    int InsertRow(int index);
    int AddToRow(int row, const char* text, int n = -1);
    int RemoveRow(int index);
    int SetCell(int row, int column, const char* text, int n = -1);
    const char* GetCell(int row, int column, int* length = nullptr) const;
    int GetRowCount() const { return m_rowCount; }
    const CHtmlStringList* GetRow(int index) const;
    // An out-of-range index gives m_emptyRow, which must stay empty because it answers for every
    // such index.
    CHtmlStringList* GetRow(int index);
    void Assign(const CHtmlStringTable& other);
    int SwapRows(int i, int j);
    int RemoveAll();
    // Appends after the rows already present; it does not clear the table.
    int Split(const char* text, const char* columnSeparator, const char* rowSeparator);

private:
    CHtmlStringList** m_rows = nullptr;
    CHtmlStringList m_emptyRow;
    int m_rowCount = 0;
};
