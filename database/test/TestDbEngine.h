// A test engine for the extractor base (tests only, not a product engine):
// fixed-length rows on fixed-size pages. Page: "TDBP", object id (32-bit),
// row count (16-bit), row size (16-bit), rows from byte 16. Row: flag (0
// live, 1 deleted), the count of columns present, a 16-bit NULL bit mask,
// then every column of the definition at a fixed size: INT 4 bytes, DOUBLE
// 8, CHAR and RAW their length (CHAR blank-padded). The builder writes such
// pages; the extractor reads them back through the base's numbering,
// seeking, column cursor and outputs.
#pragma once

#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/DbTableExtractor.h"
#include "database/DbValueHelpers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testdb {

const int kPageHeader = 16;
const int kRowHeader = 4;
const int kTestEngineType = 9;

inline int ColumnStorage(const CDbColumnDef& c)
{
    switch (c.typeCode) {
    case 11:
        return 4;
    case 15:
        return 8;
    default:
        return c.length > 0 ? c.length : 1;
    }
}

inline int RowSize(const CDbTableDef& def)
{
    int n = kRowHeader;
    for (int i = 0; i < def.GetColumnCount(); ++i)
        n += ColumnStorage(*def.GetColumn(i));
    return n;
}

struct Row {
    BYTE flag = 0;                    // 0 live, 1 deleted
    int present = -1;                 // -1: every column
    WORD nulls = 0;                   // bit i: column i is NULL
    std::vector<std::string> values;  // text of each column (INT and DOUBLE as decimal text)
};

inline void PutLe(BYTE* p, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

inline uint64_t GetLe(const BYTE* p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// One page of rows (at most as many as fit).
inline std::vector<BYTE> BuildPage(const CDbTableDef& def, int objectId, const std::vector<Row>& rows, int pageSize)
{
    std::vector<BYTE> page((size_t)pageSize, 0);
    std::memcpy(page.data(), "TDBP", 4);
    int rowSize = RowSize(def);
    PutLe(&page[4], (uint32_t)objectId, 4);
    PutLe(&page[8], rows.size(), 2);
    PutLe(&page[10], (uint64_t)rowSize, 2);
    for (size_t r = 0; r < rows.size(); ++r) {
        BYTE* p = &page[kPageHeader + r * (size_t)rowSize];
        const Row& row = rows[r];
        p[0] = row.flag;
        p[1] = (BYTE)(row.present < 0 ? def.GetColumnCount() : row.present);
        PutLe(p + 2, row.nulls, 2);
        BYTE* v = p + kRowHeader;
        for (int i = 0; i < def.GetColumnCount(); ++i) {
            const CDbColumnDef& c = *def.GetColumn(i);
            int size = ColumnStorage(c);
            std::string text = i < (int)row.values.size() ? row.values[(size_t)i] : std::string();
            if (c.typeCode == 11) {
                PutLe(v, (uint32_t)(int32_t)std::stol(text.empty() ? "0" : text), 4);
            } else if (c.typeCode == 15) {
                double d = std::stod(text.empty() ? "0" : text);
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                PutLe(v, bits, 8);
            } else {
                std::memset(v, c.typeCode == 7 ? 0 : ' ', (size_t)size);
                std::memcpy(v, text.data(), std::min(text.size(), (size_t)size));
            }
            v += size;
        }
    }
    return page;
}

inline int RowsPerPage(const CDbTableDef& def, int pageSize)
{
    return (pageSize - kPageHeader) / RowSize(def);
}

class CTestExtractor : public CDbTableExtractor {
public:
    CTestExtractor(CDiskVolume* volume, const CDbTableDef& def, const char* lineBreak = "\r\n")
        : CDbTableExtractor(volume, def.name, def.GetColumns(), def.GetColumnCount(), def.requiredColumns,
                            (int)g_dbGeometry.pageSize, lineBreak)
    {
        m_engineType = kTestEngineType;
        m_pageDataEnd = m_pageSize;
        m_rowOffsets.resize((size_t)std::max(m_pageSize / kRowHeader, 1));
    }

    // Pages read from the object, and a fault: the column of a record that fails to write.
    int loads = 0;
    ULONGLONG failRecord = DB_NO_RECORD;
    int failColumn = -1;

    int ColumnPos(int column) const
    {
        int pos = m_rowOffset + kRowHeader;
        for (int i = 0; i < column; ++i)
            pos += ColumnStorage(m_columns[i]);
        return pos;
    }

    int AttachPage(const BYTE* page) override
    {
        m_page = page;
        m_pageRows = 0;
        if (std::memcmp(page, "TDBP", 4) != 0)
            return 0;
        int rows = (int)GetLe(page + 8, 2);
        int rowSize = (int)GetLe(page + 10, 2);
        int expected = kRowHeader;
        for (int i = 0; i < m_columnCount; ++i)
            expected += ColumnStorage(m_columns[i]);
        if (m_columnCount && rowSize != expected)
            return 0;
        if (rowSize < kRowHeader || kPageHeader + (long)rows * rowSize > m_pageSize)
            return 0;
        m_pageRows = rows;
        m_rowSize = rowSize;
        return 1;
    }
    int IsValidRow(const BYTE* row) override { return row[0] <= 1 && row[1] <= m_columnCount; }
    void DecodeRow() override
    {
        const BYTE* row = m_page + m_rowOffset;
        m_columnsInRow = std::min((int)row[1], m_columnCount);
        m_nulls = (WORD)GetLe(row + 2, 2);
        m_columnIndex = 0;
    }
    int FindFirstRow() override
    {
        printf("fatal error - cannot find the start of db2 data block(%d)\n", m_pageCounter);
        return 0;
    }
    int LoadPage(ULONGLONG position, int) override
    {
        ++loads;
        ++m_pageCounter;
        m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
        m_rowIndex = m_markedRow = -1;
        if (ReadObjectBytes(m_pageBuffer.data(), position, m_pageSize) != m_pageSize)
            return 0;
        if (!AttachPage(m_pageBuffer.data()))
            return 0;
        CollectPageRows();
        NextPageRow();
        return 1;
    }
    int FindNextRowByOffset(int) override { return -1; }
    int IsColumnNull(int column) override
    {
        return column >= m_columnsInRow || column >= 16 || ((m_nulls >> column) & 1) != 0;
    }
    int IsSlotExcluded(int slot) override
    {
        return slot >= m_pageRows || m_page[kPageHeader + slot * m_rowSize] > 1;
    }
    int CollectPageRows() override
    {
        for (int slot = 0; slot < m_pageRows && m_rowsCollected < (int)m_rowOffsets.size(); ++slot) {
            if (IsSlotExcluded(slot))
                continue;
            BYTE flag = m_page[kPageHeader + slot * m_rowSize];
            if ((flag == 0 && IsLiveRowsWanted()) || (flag == 1 && IsDeletedRowsWanted()))
                m_rowOffsets[(size_t)m_rowsCollected++] = (WORD)(kPageHeader + slot * m_rowSize);
        }
        m_recordsInPage = m_rowsCollected;
        return m_rowsCollected > 0;
    }
    int NextPageRow() override
    {
        if (++m_rowIndex >= m_rowsCollected) {
            m_rowIndex = -1;
            return 0;
        }
        m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
        DecodeRow();
        return 1;
    }
    int NextRecordRow() override
    {
        int ok = NextPageRow();
        m_markedRow = m_rowIndex;
        return ok;
    }
    int NextContinuationRow() override { return 0; }
    int CountPageRows(const BYTE* page, int* rows, int* counter1, int* counter2, int* counter3,
                      int* maxColumns) override
    {
        if (!AttachPage(page))
            return 0;
        int live = 0, deleted = 0, most = 0;
        for (int slot = 0; slot < m_pageRows; ++slot) {
            const BYTE* row = page + kPageHeader + slot * m_rowSize;
            (row[0] == 0 ? live : deleted)++;
            most = std::max(most, (int)row[1]);
        }
        *rows = live;
        if (counter1)
            *counter1 = deleted;
        if (counter2)
            *counter2 = 0;
        if (counter3)
            *counter3 = 0;
        if (maxColumns)
            *maxColumns = most;
        return 1;
    }
    int GetColumnStorageSize(int column) override { return ColumnStorage(m_columns[column]); }
    int GetCurrentColumnSize() override
    {
        return m_columnIndex < m_columnsInRow ? GetColumnStorageSize(m_columnIndex) : 0;
    }
    int BeginColumns() override
    {
        if (m_rowIndex < 0)
            return 0;
        m_columnIndex = 0;
        return 1;
    }
    int NextColumn(int column) override
    {
        if (column < 0 || column >= m_columnsInRow || ColumnPos(column + 1) > m_pageDataEnd)
            return 0;
        m_columnIndex = column + 1;
        return 1;
    }
    int MeasureRecordColumns(int* columns) override
    {
        if (m_rowIndex < 0)
            return 0;
        if (columns)
            *columns = m_columnsInRow;
        return m_columnsInRow >= std::max(m_requiredColumns, 1);
    }
    int ReadColumnRaw(int column, BYTE* out, int size) override
    {
        int n = std::min(GetColumnStorageSize(column), size);
        std::memcpy(out, m_page + ColumnPos(column), (size_t)n);
        m_valueLength = n;
        return n;
    }
    std::string Text(int column)
    {
        const BYTE* p = m_page + ColumnPos(column);
        const CDbColumnDef& c = m_columns[column];
        char buffer[600];
        if (c.typeCode == 11)
            return std::to_string((int32_t)GetLe(p, 4));
        if (c.typeCode == 15) {
            uint64_t bits = GetLe(p, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            FormatDouble(d, buffer);
            return buffer;
        }
        if (c.typeCode == 7) {
            FormatHexLiteral(p, buffer, std::min(c.length, 290));
            return buffer;
        }
        std::string s((const char*)p, (size_t)c.length);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    int FormatColumnText(int column, char* out, int size) override
    {
        if (IsColumnNull(column) || size <= 0) {
            if (size > 0)
                out[0] = 0;
            return 1;
        }
        std::string s = Text(column);
        size_t n = std::min(s.size(), (size_t)size - 1);
        std::memcpy(out, s.data(), n);
        out[n] = 0;
        return 1;
    }
    int WriteColumnText(int column) override
    {
        if (!GoToColumn(column))
            return 0;
        if (m_record == failRecord && column == failColumn)
            return 0;
        if (IsColumnNull(column))
            return 1;
        std::string s = Text(column);
        int type = m_columns[column].typeCode;
        if (type == 11 || type == 15 || type == 7)
            return WriteBytes(GetOutputFile(), s.data(), s.size());
        return WriteQuotedBytes(column, s.data(), s.size());
    }
    int WriteColumnBinary(int column) override
    {
        if (!GoToColumn(column))
            return 0;
        if (m_record == failRecord && column == failColumn)
            return 0;
        if (IsColumnNull(column))
            return WriteNullMarker(GetOutputFile()) ? 1 : 0;
        std::string s = Text(column);
        return WriteLengthPrefixedBytes(GetOutputFile(), s.data(), s.size());
    }

    using CDbTableExtractor::m_blockRows;
    using CDbTableExtractor::m_columnIndex;

private:
    int m_pageRows = 0;
    int m_rowSize = 0;
    WORD m_nulls = 0;
};

} // namespace testdb
