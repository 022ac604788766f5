// A definition for a found object without one: the fixed part of its rows
// as one column, then one column per variable column, typed from the bytes
// of sampled records (text pointers lead to text, ntext or image). The
// fixed part's column boundaries are not on the page: it is CHAR or NCHAR
// when every sample is text, else BINARY, so no guessed column writes bytes
// its type cannot show.
#include "database/DbObjectPages.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/SqlServerValues.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

WORD Get16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

const int kSampleBytes = 256;

// No byte below 0x20 but tab, CR and LF.
bool IsPlainText(const BYTE* bytes, int n)
{
    for (int i = 0; i < n; ++i)
        if (bytes[i] < 0x20 && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n')
            return false;
    return true;
}

// UTF-16 text: every second byte 0, the others text.
bool IsUtf16Text(const BYTE* bytes, int n)
{
    if (n <= 0 || n % 2)
        return false;
    for (int i = 0; i < n; i += 2)
        if (bytes[i + 1] != 0 || !IsPlainText(bytes + i, 1))
            return false;
    return true;
}

// The fixed part's type after one more sample (0 before the first): NCHAR
// or CHAR while every sample is that kind of text, else BINARY.
int GuessFixedPartType(const BYTE* bytes, int n, int current)
{
    int sample = IsUtf16Text(bytes, n) ? 32 : IsPlainText(bytes, n) ? 1 : 47;
    return current == 0 || current == sample ? sample : 47;
}

} // namespace

int CSqlServerExtractor::GetGuessedPosition(int column) const
{
    return column >= 0 && column < SQLSERVER_MAX_COLUMNS ? m_guessPositions[column] : 0;
}

int CSqlServerExtractor::GuessRowLayout(const BYTE* row, int* total, int* fixed, int* variable)
{
    *total = *fixed = *variable = 0;
    if (!row || row < m_page || row + 4 > m_page + m_pageSize)
        return 0;
    int at = (int)(row - m_page);
    int end = Get16(row + 2);
    if (end == 0) {
        if (m_fixedRowLength < 5 || at + m_fixedRowLength > m_pageSize)
            return 0;
        *total = *fixed = 1;
        m_guessPositions[0] = 4;
        m_columnStart[0] = at + 4;
        m_columnLength[0] = m_fixedRowLength - 4;
        return 1;
    }
    if (at + end + 2 > m_pageSize)
        return 0;
    int n = Get16(row + end);
    if (n > SQLSERVER_MAX_COLUMNS)
        return 0;
    int vAt = at + end + 2 + (n + 7) / 8;
    if (vAt + 2 > m_pageSize)
        return 0;
    int v = m_page[vAt];
    int first = 0;
    if (m_fixedRowLength == 4) {
        *fixed = 0;
        *total = std::min(n, v);
        *variable = *total;
        m_fixedColumns = 0;
        m_varColumns = n;
    } else {
        if (m_fixedRowLength < 5 || at + m_fixedRowLength > m_pageSize)
            return 0;
        *fixed = 1;
        *total = std::min(n, v + 1);
        *variable = std::max(*total - 1, 0);
        m_guessPositions[0] = 4;
        m_columnStart[0] = at + 4;
        m_columnLength[0] = m_fixedRowLength - 4;
        first = 1;
    }
    int arrayAt = vAt + 2;
    int position = arrayAt + 2 * v;
    for (int i = first, k = 0; i < *total; ++i, ++k) {
        m_guessPositions[i] = -(k + 1);
        m_columnStart[i] = position;
        m_columnLength[i] = 1024;
    }
    for (int i = first, k = 0; i < *total; ++i, ++k) {
        int entry = arrayAt + 2 * k;
        if (entry + 2 > m_pageSize || position >= m_pageSize) {
            m_columnLength[i] = 0;
            break;
        }
        int columnEnd = at + VarEndOffset(Get16(m_page + entry));
        if (columnEnd >= m_pageSize || columnEnd < position) {
            m_columnLength[i] = 0;
            break;
        }
        m_columnStart[i] = position;
        m_columnLength[i] = columnEnd - position;
        position = columnEnd;
    }
    return 1;
}

int CSqlServerExtractor::GuessVarColumnType(int column, int* type)
{
    if (!CurrentColumnFits())
        return 0;
    BYTE bytes[kSampleBytes + 1] = {};
    int length = GetDecodedLength(m_columnIndex);
    int n = ReadColumnRaw(column, bytes, std::min(std::max(length, 0), kSampleBytes) + 1);
    n = std::min(n, std::max(length, 0));
    if (n == 16 && bytes[4] == 0 && bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 0 && GoToColumn(column)) {
        if (!OpenLargeObject(0))
            return 0;
        unsigned got = 0;
        if (!ReadLargeObject(m_valueBuffer.data(), &got) || got == 0) {
            CloseLargeObject();
            return 0;
        }
        CloseLargeObject();
        int sample = (int)std::min<unsigned>(got, (unsigned)m_valueBuffer.size());
        *type = LooksBinary(m_valueBuffer.data(), sample) ? 34 : LooksUtf16(m_valueBuffer.data(), sample) ? 37 : 35;
        return 1;
    }
    // Bytes that are no text are never written as VARCHAR.
    *type = LooksBinary(bytes, n) ? 38 : LooksUtf16(bytes, n) ? 33 : IsPlainText(bytes, n) ? 3 : 38;
    return 1;
}

int CSqlServerExtractor::SampleColumnTypes(CDbTableDef* definition, const CDbObjectPages* object,
                                           ULONGLONG first, ULONGLONG count)
{
    if (!SeekRecord(first))
        return 0;
    int result = 0;
    for (ULONGLONG taken = 0; taken < count; ++taken) {
        const BYTE* row = m_rowIndex >= 0 && m_rowIndex < m_rowsCollected ? m_page + m_rowOffsets[(size_t)m_rowIndex]
                                                                         : nullptr;
        int columns = 0;
        if (!row || !GetRowColumnCounts(row, &columns, nullptr) || object->maxColumns < columns)
            return result;
        int total = 0, fixed = 0, variable = 0;
        if (!BeginColumns() || !GuessRowLayout(row, &total, &fixed, &variable))
            return result;
        result = 1;
        bool ok = BeginColumns() != 0;
        for (int i = 0; ok && i < fixed && i < m_columnsInRow; ++i) {
            CDbColumnDef column;
            const BYTE* data = GetDecodedData(i);
            if (data && definition->GetColumnCopy(i, &column) && (column.typeCode == 0 || column.typeCode == 1 ||
                                                                  column.typeCode == 32)) {
                column.typeCode = GuessFixedPartType(data, std::max(GetDecodedLength(i), 0), column.typeCode);
                definition->SetColumn(i, column);
            }
            ok = NextColumn(i) != 0;
        }
        for (int j = fixed; ok && j < total && j < definition->GetColumnCount() && j < m_columnsInRow; ++j) {
            CDbColumnDef column;
            if (!definition->GetColumnCopy(j, &column))
                break;
            if (column.typeCode != 0 && column.typeCode != 3) {
                ok = NextColumn(j) != 0;
                continue;
            }
            int decoded = std::max(GetDecodedLength(j), 0);
            int guessed = 0;
            if (!GuessVarColumnType(j, &guessed))
                break;
            if (guessed != 3 && column.typeCode == 3) {
                column.typeCode = guessed;
                column.layoutB = (short)GetGuessedPosition(j);
            }
            column.length = std::max(column.length, decoded);
            definition->SetColumn(j, column);
        }
        if (taken + 1 < count && !MoveNext())
            break;
    }
    return result;
}

int CSqlServerExtractor::GuessTableDef(CDbTableDef* definition)
{
    if (!definition)
        return 0;
    CDbObjectPages* object = FindDbObjectPages(m_object);
    if (!object)
        return 0;
    ULONGLONG records = object->rowCount;
    ULONGLONG sample = records < 300 ? records : 100;
    m_columns = nullptr;
    m_columnCount = std::clamp(object->maxColumns, 0, SQLSERVER_MAX_COLUMNS);
    if (!SeekRecord(0) || !BeginColumns())
        return 0;
    const BYTE* row = m_rowIndex >= 0 ? m_page + m_rowOffsets[(size_t)m_rowIndex] : nullptr;
    int total = 0, fixed = 0, variable = 0;
    if (!GuessRowLayout(row, &total, &fixed, &variable))
        return 0;
    definition->RemoveAllColumns();
    int position = 4;
    int index = 0;
    char name[16];
    CDbColumnDef column;
    if (fixed) {
        std::snprintf(name, sizeof name, "FIELD%03d", ++index);
        // Typed by the samples.
        column.Set(name, 0, m_fixedRowLength - 4, 0, 1, 0, (short)position);
        definition->AddColumn(column);
    }
    int wanted = std::max(object->maxColumns, total);
    for (int k = 0; index < wanted && index < SQLSERVER_MAX_COLUMNS; ++k) {
        int i = index;
        int length = i < total ? std::max(m_columnLength[i], 0) : 0;
        std::snprintf(name, sizeof name, "FIELD%03d", ++index);
        column.Set(name, 3, length, 0, 1, 0, (short)-(k + 1));
        definition->AddColumn(column);
    }
    SetColumns(definition->GetColumns(), definition->GetColumnCount(), definition->GetColumnCount());
    if (!SampleColumnTypes(definition, object, 0, sample))
        return 0;
    SetColumns(definition->GetColumns(), definition->GetColumnCount(), definition->GetColumnCount());
    if (records >= 300 && !AllColumnsTyped(*definition)) {
        SampleColumnTypes(definition, object, records / 2, 100);
        if (!AllColumnsTyped(*definition))
            SampleColumnTypes(definition, object, records - 100, 100);
    }
    // A fixed part no sample reached is bytes.
    CDbColumnDef first;
    if (fixed && definition->GetColumnCopy(0, &first) && first.typeCode == 0) {
        first.typeCode = 47;
        definition->SetColumn(0, first);
    }
    SetColumns(definition->GetColumns(), definition->GetColumnCount(), definition->GetColumnCount());
    return 1;
}
