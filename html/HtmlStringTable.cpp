/*
 * Keeps an array of pointers to heap-allocated string lists, one per row, and inserts, swaps or
 * deletes whole rows by moving those pointers. Cell access goes through the row lists, which do
 * their own column checks and copying. Split and Assign build rows by appending one and then
 * filling it, and reads outside the table land on a shared empty row.
 */
#include "html/HtmlStringTable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

CHtmlStringTable::~CHtmlStringTable()
{
    for (int i = 0; i < m_rowCount; ++i)
        delete m_rows[i];
    free(m_rows);
    m_emptyRow.RemoveAll();
}

int CHtmlStringTable::AppendRow()
{
    // The count is returned either way, so a caller detects failure by comparing it with the count
    // before the call.
    if (InsertRow(m_rowCount) == 0)
        return m_rowCount;
    return m_rowCount;
}

int CHtmlStringTable::AddRow(const char* const* texts, int n)
{
    int rows = AppendRow();
    CHtmlStringList* row = GetRow(rows - 1);
    // A null texts still leaves the new row, with no cells.
    for (int i = 0; texts && i < n && row != &m_emptyRow; ++i)
        row->Add(texts[i], -1);
    return m_rowCount;
}

int CHtmlStringTable::InsertRow(int index)
{
    if (index < 0 || index > m_rowCount || m_rowCount == INT32_MAX)
        return 0;
    auto* rows = static_cast<CHtmlStringList**>(realloc(m_rows, sizeof(CHtmlStringList*) * ((size_t)m_rowCount + 1)));
    if (!rows)
        return 0;
    m_rows = rows;
    // With 3 rows and index 1, the pointers in slots 1 and 2 move to 2 and 3, which opens slot 1;
    // at index 3 nothing moves.
    memmove(m_rows + index + 1, m_rows + index, sizeof(CHtmlStringList*) * (size_t)(m_rowCount - index));
    m_rows[index] = new CHtmlStringList;
    ++m_rowCount;
    return 1;
}

int CHtmlStringTable::AddToRow(int row, const char* text, int n)
{
    if (row < 0 || row >= m_rowCount)
        return 0;
    m_rows[row]->Add(text, n);
    return 1;
}

int CHtmlStringTable::RemoveRow(int index)
{
    if (index < 0 || index >= m_rowCount)
        return 0;
    delete m_rows[index];
    memmove(m_rows + index, m_rows + index + 1, sizeof(CHtmlStringList*) * (size_t)(m_rowCount - index - 1));
    --m_rowCount;
    return 1;
}

int CHtmlStringTable::SetCell(int row, int column, const char* text, int n)
{
    if (row < 0 || row >= m_rowCount)
        return 0;
    return m_rows[row]->SetAt(column, text, n);
}

const char* CHtmlStringTable::GetCell(int row, int column, int* length) const
{
    return GetRow(row)->GetAt(column, length);
}

const CHtmlStringList* CHtmlStringTable::GetRow(int index) const
{
    if (index < 0 || index >= m_rowCount)
        return &m_emptyRow;
    return m_rows[index];
}

CHtmlStringList* CHtmlStringTable::GetRow(int index)
{
    if (index < 0 || index >= m_rowCount)
        return &m_emptyRow;
    return m_rows[index];
}

void CHtmlStringTable::Assign(const CHtmlStringTable& other)
{
    if (&other == this)
        return;
    while (m_rowCount > 0)
        RemoveRow(0);
    for (int r = 0; r < other.m_rowCount; ++r) {
        // A count still equal to r means no row was added.
        if (AppendRow() == r)
            return;
        const CHtmlStringList* from = other.m_rows[r];
        for (int c = 0; c < from->GetCount(); ++c) {
            int length = 0;
            const char* text = from->GetAt(c, &length);
            m_rows[r]->Add(text, length);
        }
    }
}

int CHtmlStringTable::SwapRows(int i, int j)
{
    if (i < 0 || i >= m_rowCount || j < 0 || j >= m_rowCount)
        return 0;
    CHtmlStringList* t = m_rows[i];
    m_rows[i] = m_rows[j];
    m_rows[j] = t;
    return 1;
}

int CHtmlStringTable::RemoveAll()
{
    while (m_rowCount > 0)
        RemoveRow(m_rowCount - 1);
    return 0;
}

int CHtmlStringTable::Split(const char* text, const char* columnSeparator, const char* rowSeparator)
{
    // A null or empty separator has length 0 and is never matched; strncmp with length 0 would
    // match everywhere and i would not advance.
    const size_t columnLength = columnSeparator ? strlen(columnSeparator) : 0;
    const size_t rowLength = rowSeparator ? strlen(rowSeparator) : 0;
    int before = m_rowCount;
    AppendRow();
    if (m_rowCount == before || !text)
        return 1;
    size_t start = 0;
    size_t i = 0;
    while (text[i]) {
        // The row separator is tested first, so with "<" and "<>" the text "a<>b" breaks into rows
        // rather than cells.
        bool rowHere = rowLength && strncmp(text + i, rowSeparator, rowLength) == 0;
        bool columnHere = !rowHere && columnLength && strncmp(text + i, columnSeparator, columnLength) == 0;
        if (!rowHere && !columnHere) {
            ++i;
            continue;
        }
        m_rows[m_rowCount - 1]->Add(text + start, (int)(i - start));
        if (rowHere) {
            AppendRow();
            i += rowLength;
        } else {
            i += columnLength;
        }
        start = i;
    }
    // Text after the last separator becomes a final cell. For "a,b;" the row appended after the
    // ";" has no cells and is removed, while in "x;;y" the middle row holds one empty cell and
    // stays.
    if (i > start)
        m_rows[m_rowCount - 1]->Add(text + start, (int)(i - start));
    else if (m_rows[m_rowCount - 1]->GetCount() == 0)
        RemoveRow(m_rowCount - 1);
    return 1;
}
