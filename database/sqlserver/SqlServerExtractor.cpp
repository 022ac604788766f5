#include "database/sqlserver/SqlServerExtractor.h"

#include "core/DiskVolume.h"
#include "database/DbPageGeometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

WORD Get16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

const BYTE kDecimalSizes[18] = {8, 1, 1, 4, 4, 3, 3, 3, 4, 4, 5, 5, 5, 6, 6, 7, 8, 8};

} // namespace

bool IsVarLengthColumnType(int typeCode)
{
    return typeCode == 3 || (typeCode >= 33 && typeCode <= 39);
}

int GetDecimalStorageSize(int precision)
{
    if (precision >= 18)
        return 9;
    if (precision < 0)
        precision = 0;
    return 1 + kDecimalSizes[precision];
}

bool IsIndexRow(const BYTE* row)
{
    return row && row[0] < 64 && (row[0] & 0x0F) == 6;
}

bool IsBlobFragmentRow(const BYTE* row)
{
    return row && row[0] <= 0x3F && (row[0] & 0x0F) == 8;
}

void RepairTornPageBits(BYTE* page, int pageSize)
{
    if (!page || pageSize < SQLSERVER_PAGE_HEADER)
        return;
    if ((page[5] & 1) == 0)
        return;
    DWORD bits = Get32(page + 60);
    int first = (int)(bits & 3);
    if (first == 0)
        return;
    int sectors = std::min(pageSize / 512, 16);
    for (int i = 1; i < sectors; ++i) {
        int own = (int)((bits >> (2 * i)) & 3);
        page[512 * i + 511] = (BYTE)(page[512 * i + 511] + (own - first));
    }
}

ULONGLONG MakeSqlServerPageAddress(const BYTE* pointer)
{
    return (ULONGLONG)Get32(pointer) | (ULONGLONG)Get16(pointer + 4) << 32;
}

CSqlServerExtractor::CSqlServerExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns,
                                         int columnCount, int requiredColumns, int, int pageSize,
                                         const char* lineBreak)
    : CDbSlottedPageExtractor(volume, tableName, columns, columnCount, requiredColumns, pageSize, lineBreak)
{
    InitSqlServer();
}

CSqlServerExtractor::CSqlServerExtractor(CDiskVolume* volume, int, int pageSize) : CDbSlottedPageExtractor(volume, pageSize)
{
    InitSqlServer();
}

CSqlServerExtractor::~CSqlServerExtractor() = default;

void CSqlServerExtractor::InitSqlServer()
{
    m_engineType = DB_ENGINE_SQLSERVER;
    m_byteOrder = 1;
    m_page = m_pageBuffer.data();
    m_pageDataEnd = m_pageSize;
    m_rowOffsets.assign((size_t)std::max((m_pageSize - SQLSERVER_PAGE_HEADER) / 3, 1), 0);
    for (std::vector<BYTE>& level : m_levelPages)
        level.assign((size_t)m_pageSize + 128, 0);
    m_depth = -1;
    m_readScratch.assign((size_t)std::max(m_pageSize, 4096) + 1, 0);
    m_formatText.assign((size_t)2 * std::max(m_pageSize, 4096) + 4, 0);
    m_writeText.assign((size_t)2 * std::max(m_pageSize, 4096) + 4, 0);
    std::fill(std::begin(m_columnStart), std::end(m_columnStart), -1);
}

int VarEndOffset(WORD e)
{
    return e & 0x7FFF;
}

// ---- headers ----

bool CSqlServerExtractor::PageHeaderPasses(const BYTE* page, int type) const
{
    return page && m_pageSize >= SQLSERVER_PAGE_HEADER + 2 && page[0] == 1 && page[1] == type;
}

int CSqlServerExtractor::TakePageHeader(const BYTE* page, int* objectId, BYTE* kind, BYTE kindValue)
{
    m_slotCount = Get16(page + 22);
    if (m_slotCount >= SQLSERVER_MAX_SLOTS)
        return 0;
    if (objectId)
        *objectId = (int)Get32(page + 24);
    if (kind)
        *kind = kindValue;
    return 1;
}

namespace {
// The page's own number and its chain links: 32-bit page numbers, or with
// the 16-bit file numbers after them as 48-bit addresses.
template <class Value>
void TakePageLinks(const BYTE* page, Value* self, Value* next, Value* previous)
{
    auto at = [&](size_t offset) {
        Value v = Get32(page + offset);
        if constexpr (sizeof(Value) > 4)
            v |= (Value)Get16(page + offset + 4) << 32;
        return v;
    };
    if (self)
        *self = at(32);
    if (next)
        *next = at(16);
    if (previous)
        *previous = at(8);
}
} // namespace

int CSqlServerExtractor::ParsePageHeader(const BYTE* page, int* objectId, BYTE* kind, DWORD* pageNumber,
                                         DWORD* nextPage, DWORD* previousPage)
{
    if (!PageHeaderPasses(page, 1) || (page[6] != 0 && page[6] != 1 && page[6] != 255))
        return 0;
    if (!TakePageHeader(page, objectId, kind, page[7]))
        return 0;
    TakePageLinks(page, pageNumber, nextPage, previousPage);
    return 1;
}

namespace {
// Index id 1 or 2, or (index pages of allocation units of 2005 and later)
// an index id of 256 and above, whose low byte is 0.
bool IsIndexPageId(const BYTE* page)
{
    return page[6] == 1 || page[6] == 2 || (page[6] == 0 && page[7] != 0);
}
} // namespace

int CSqlServerExtractor::ParseIndexPageHeader(const BYTE* page, int* objectId, BYTE* kind, DWORD* pageNumber,
                                              DWORD* nextPage, DWORD* previousPage)
{
    if (!PageHeaderPasses(page, 2) || !IsIndexPageId(page))
        return 0;
    if (!TakePageHeader(page, objectId, kind, page[6]))
        return 0;
    TakePageLinks(page, pageNumber, nextPage, previousPage);
    return 1;
}

int CSqlServerExtractor::ParsePageHeader64(const BYTE* page, int* objectId, BYTE* kind, ULONGLONG* pageAddress,
                                           ULONGLONG* nextPage, ULONGLONG* previousPage)
{
    if (!PageHeaderPasses(page, 1) || (page[6] != 0 && page[6] != 255))
        return 0;
    if (!TakePageHeader(page, objectId, kind, page[7]))
        return 0;
    TakePageLinks(page, pageAddress, nextPage, previousPage);
    return 1;
}

int CSqlServerExtractor::ParseIndexPageHeader64(const BYTE* page, int* objectId, BYTE* kind,
                                                ULONGLONG* pageAddress, ULONGLONG* nextPage,
                                                ULONGLONG* previousPage)
{
    if (!PageHeaderPasses(page, 2) || !IsIndexPageId(page))
        return 0;
    if (!TakePageHeader(page, objectId, kind, page[6]))
        return 0;
    TakePageLinks(page, pageAddress, nextPage, previousPage);
    return 1;
}

bool CSqlServerExtractor::IsCatalogLayout() const
{
    return m_columns && m_columnCount > 0 && m_columns[0].layoutA != 0 && m_columns[0].layoutB != 0;
}

void CSqlServerExtractor::InitPageLayout(bool repairTorn)
{
    const BYTE* p = m_page;
    m_pageNumber = Get32(p + 32);
    m_nextPage = m_chainNext = Get32(p + 16);
    m_previousPage = Get32(p + 8);
    m_slotCount = Get16(p + 22);
    m_fixedRowLength = Get16(p + 14);
    if (repairTorn && m_page == m_pageBuffer.data())
        RepairTornPageBits(m_pageBuffer.data(), m_pageSize);
    m_fixedColumns = m_varColumns = 0;
    if (!m_columns || m_columnCount == 0)
        return;
    // The layout values are kept in the definition the extractor was given.
    CDbColumnDef* columns = const_cast<CDbColumnDef*>(m_columns);
    if (m_fixedRowLength == 4) {
        short k = 0;
        for (int i = 0; i < m_columnCount; ++i)
            if (IsVarLengthColumnType(columns[i].typeCode)) {
                columns[i].layoutB = --k;
                ++m_varColumns;
            }
        return;
    }
    if (IsCatalogLayout()) {
        for (int i = 0; i < m_columnCount; ++i) {
            if (columns[i].layoutB < 1)
                ++m_varColumns;
            else
                ++m_fixedColumns;
        }
        return;
    }
    int position = 4;
    short k = 0;
    for (int i = 0; i < m_columnCount; ++i) {
        if (IsVarLengthColumnType(columns[i].typeCode)) {
            columns[i].layoutB = --k;
            ++m_varColumns;
        } else if (position < m_fixedRowLength) {
            columns[i].layoutB = (short)position;
            ++m_fixedColumns;
            int size = GetColumnStorageSize(i);
            position += std::max(size, 0);
        }
    }
}

int CSqlServerExtractor::GetRowColumnCounts(const BYTE* row, int* columns, int* variableColumns) const
{
    if (columns)
        *columns = 0;
    if (variableColumns)
        *variableColumns = 0;
    if (!row || !m_page || row < m_page || row + 4 > m_page + m_pageSize)
        return 0;
    int end = Get16(row + 2);
    if (end == 0) {
        if (columns)
            *columns = 1;
        return 1;
    }
    int offset = (int)(row - m_page);
    if (offset + end + 2 > m_pageSize)
        return 0;
    int n = Get16(row + end);
    if (columns)
        *columns = n;
    int v = 0;
    int varAt = offset + end + 2 + (n + 7) / 8;
    if (varAt + 2 <= m_pageSize) {
        v = row[end + 2 + (n + 7) / 8];
        if (v >= n)
            v = 0;
    }
    if (variableColumns)
        *variableColumns = v;
    return 1;
}

int CSqlServerExtractor::GetSlotRowOffset(const BYTE* page, int slot) const
{
    if (!page || m_pageSize < SQLSERVER_PAGE_HEADER)
        return 0;
    int count = Get16(page + 22);
    if (slot < 0 || slot >= count || 2 * count >= m_pageSize - SQLSERVER_PAGE_HEADER)
        return 0;
    int offset = Get16(page + m_pageSize - 2 - 2 * slot);
    if (offset < SQLSERVER_PAGE_HEADER || offset > m_pageSize - 2 * count - 4)
        return 0;
    return offset;
}

// ---- rows ----

int CSqlServerExtractor::IsValidRow(const BYTE* row)
{
    if (!row || !m_page || row < m_page)
        return 0;
    int offset = (int)(row - m_page);
    if (offset + std::max(m_fixedRowLength, 4) >= m_pageSize)
        return 0;
    int end = Get16(row + 2);
    if (end < m_fixedRowLength)
        return 0;
    if (row[0] & 0xC0)
        return 0;
    int kind = row[0] & 0x0F;
    if (kind != 0 && kind != 2)
        return 0;
    if (offset + end + 4 >= m_pageSize)
        return 0;
    int columns = Get16(row + end);
    if (columns == 0 || columns > SQLSERVER_MAX_TABLE_COLUMNS)
        return 0;
    // No table has a row longer than the engine allows: the fixed part with
    // the null bitmap, or the last variable column's end (bit 15 marks a
    // column stored off the row).
    int length = end + 2 + (columns + 7) / 8;
    if ((row[0] & 0x20) && offset + length + 2 <= m_pageSize) {
        int variables = Get16(row + length);
        if (variables > columns)
            return 0;
        length += 2 + 2 * variables;
        if (variables > 0 && offset + length <= m_pageSize)
            length = std::max(length, VarEndOffset(Get16(row + length - 2)));
    }
    return length <= SQLSERVER_MAX_ROW_LENGTH ? 1 : 0;
}

int CSqlServerExtractor::CollectPageRows()
{
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    m_rowIndex = -1;
    int count = std::min(m_slotCount, (m_pageSize - SQLSERVER_PAGE_HEADER) / 2);
    for (int i = 0; i < count; ++i) {
        int offset = Get16(m_page + m_pageSize - 2 - 2 * i);
        if (offset == 0 || offset < SQLSERVER_PAGE_HEADER || offset > m_pageSize - 2 * i - m_fixedRowLength)
            continue;
        if (!IsValidRow(m_page + offset))
            continue;
        if (m_rowsCollected >= (int)m_rowOffsets.size())
            break;
        m_rowOffsets[(size_t)m_rowsCollected++] = (WORD)offset;
        ++m_recordsInPage;
    }
    return m_rowsCollected > 0 ? 1 : 0;
}

int CSqlServerExtractor::AttachPageNoRepair(const BYTE* page)
{
    if (!page || !ParsePageHeader(page, nullptr, nullptr, nullptr, nullptr, nullptr))
        return 0;
    TakePageCopy(page);
    InitPageLayout(false);
    return 1;
}

int CSqlServerExtractor::AttachPage(const BYTE* page)
{
    if (!AttachPageNoRepair(page))
        return 0;
    RepairTornPageBits(m_pageBuffer.data(), m_pageSize);
    return 1;
}

int CSqlServerExtractor::CountPageRows(const BYTE* page, int* rows, int* count2, int* count3, int* count4,
                                       int* maxColumns)
{
    for (int* p : {rows, count2, count3, count4, maxColumns})
        if (p)
            *p = 0;
    if (!AttachPage(page))
        return 0;
    int counted = 0, widest = 0;
    int count = std::min(m_slotCount, (m_pageSize - SQLSERVER_PAGE_HEADER) / 2);
    for (int i = 0; i < count; ++i) {
        int offset = Get16(m_page + m_pageSize - 2 - 2 * i);
        if (offset == 0 || offset <= 95 || offset > m_pageSize - 2 * i - m_fixedRowLength)
            continue;
        if (!IsValidRow(m_page + offset))
            continue;
        ++counted;
        int columns = 0;
        if (GetRowColumnCounts(m_page + offset, &columns, nullptr))
            widest = std::max(widest, columns);
    }
    if (rows)
        *rows = counted;
    if (maxColumns)
        *maxColumns = widest;
    return counted > 0 ? 1 : 0;
}

void CSqlServerExtractor::DecodeRow()
{
    m_columnIndex = m_columnsDone = 0;
    m_columnsInRow = 0;
    m_varPresent = 0;
    m_rowStart = -1;
    if (m_rowIndex == -1 || m_rowOffset < 0 || m_rowOffset + 4 > m_pageSize)
        return;
    int row = m_rowOffset;
    const BYTE* r = m_page + row;
    m_rowStart = row;
    if (!m_columns || m_columnCount == 0) {
        m_rowOffset = row + 4;
        return;
    }
    std::memset(m_nullBitmap, 0, sizeof m_nullBitmap);
    int columnCount = std::min(m_columnCount, SQLSERVER_MAX_COLUMNS);
    for (int i = 0; i < columnCount; ++i) {
        m_columnLength[i] = 0;
        m_columnStart[i] = -1;
    }
    int end = Get16(r + 2);
    int n = 0;
    if (end == 0) {
        m_columnsInRow = std::min(m_fixedColumns, columnCount);
    } else {
        if (row + end + 2 > m_pageSize) {
            m_rowStart = -1;
            return;
        }
        n = Get16(r + end);
        if (n > SQLSERVER_MAX_COLUMNS) {
            m_columnsInRow = std::min(m_fixedColumns, columnCount);
            n = 0;
            end = 0;
        } else {
            m_columnsInRow = std::min(n, columnCount);
            m_varPresent = std::max(m_columnsInRow - m_fixedColumns, 0);
            int bitmapBytes = (n + 7) / 8;
            if (row + end + 2 + bitmapBytes > m_pageSize) {
                m_rowStart = -1;
                return;
            }
            std::memcpy(m_nullBitmap, r + end + 2, (size_t)bitmapBytes);
        }
    }
    int v = 0, varPos = 0, arrayAt = 0;
    bool varOn = m_varPresent > 0;
    if (varOn) {
        int vAt = row + end + 2 + (n + 7) / 8;
        if (vAt + 2 > m_pageSize) {
            varOn = false;
        } else {
            v = m_page[vAt];
            arrayAt = vAt + 2;
            if (!IsCatalogLayout() && v == m_varPresent + 1) {
                // One extra leading variable column: skipped.
                if (arrayAt + 2 > m_pageSize) {
                    varOn = false;
                } else {
                    varPos = row + VarEndOffset(Get16(m_page + arrayAt));
                    arrayAt += 2;
                    --v;
                }
            } else {
                varPos = arrayAt + 2 * v;
            }
        }
    }
    int varSeen = 0;
    for (int i = 0; i < m_columnsInRow; ++i) {
        int b = m_columns[i].layoutB;
        if (b > 0) {
            int length = GetColumnStorageSize(i);
            if (length < 0 || row + b + length >= m_pageSize) {
                m_rowStart = -1;
                m_columnsInRow = 0;
                return;
            }
            m_columnStart[i] = row + b;
            m_columnLength[i] = length;
        } else if (b < 0) {
            int k = IsCatalogLayout() ? -b - 1 : varSeen;
            ++varSeen;
            if (!varOn) {
                m_columnStart[i] = -1;
                m_columnLength[i] = 0;
                continue;
            }
            if (k >= v) {
                // Absent from the row: empty, not NULL.
                m_columnStart[i] = varPos;
                m_columnLength[i] = 0;
                continue;
            }
            int entry = arrayAt + 2 * k;
            if (entry + 2 > m_pageSize || varPos >= m_pageSize) {
                m_columnStart[i] = varPos;
                m_columnLength[i] = 0;
                varOn = false;
                continue;
            }
            int columnEnd = row + VarEndOffset(Get16(m_page + entry));
            if (columnEnd >= m_pageSize) {
                m_columnStart[i] = varPos;
                m_columnLength[i] = 0;
                varOn = false;
                continue;
            }
            m_columnStart[i] = varPos;
            m_columnLength[i] = std::max(columnEnd - varPos, 0);
            if (columnEnd > varPos)
                varPos = columnEnd;
        }
    }
    m_rowOffset = row + 4;
    if (m_columnsInRow > 0 && m_columnStart[0] >= 0)
        m_rowOffset = m_columnStart[0];
}

int CSqlServerExtractor::GetDecodedLength(int column) const
{
    if (column < 0 || column >= m_columnsInRow || column >= SQLSERVER_MAX_COLUMNS || m_columnStart[column] < 0)
        return -1;
    return m_columnLength[column];
}

int CSqlServerExtractor::IsColumnNull(int column)
{
    if (column < 0 || column >= SQLSERVER_MAX_COLUMNS || column >= m_columnsInRow || m_columnStart[column] < 0)
        return 1;
    return (m_nullBitmap[column / 8] >> (column % 8)) & 1;
}

int CSqlServerExtractor::IsSlotExcluded(int slot)
{
    return GetSlotRowOffset(m_page, slot) == 0 ? 1 : 0;
}

int CSqlServerExtractor::GetColumnStorageSize(int column)
{
    // bigint and timestamp.
    int type = ColumnType(column);
    if (type == 13 || type == 22)
        return 8;
    return CDbSlottedPageExtractor::GetColumnStorageSize(column);
}

int CSqlServerExtractor::DecimalStorageSize(int precision) const
{
    return GetDecimalStorageSize(precision);
}

void CSqlServerExtractor::PrepareLoadedPage()
{
    InitPageLayout(true);
}

bool CSqlServerExtractor::ReservesTextEnd(int type) const
{
    return type == 1 || type == 3 || type == 4;
}

int CSqlServerExtractor::NextColumn(int)
{
    if (m_columnIndex >= m_columnsInRow)
        return 0;
    if (m_columnIndex == m_columnsInRow - 1) {
        EndColumns();
        return 1;
    }
    int next = m_columnIndex + 1;
    if (m_columnStart[next] >= 0) {
        m_rowOffset = m_columnStart[next];
        if (m_columnLength[next] + m_rowOffset > m_pageSize) {
            EndColumns();
            return 0;
        }
    }
    m_columnIndex = next;
    ++m_columnsDone;
    return 1;
}

int CSqlServerExtractor::ReadVolumePage(DWORD pageNumber, BYTE* buffer)
{
    if (!m_volume) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    WORD sectorSize = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    if (m_pageSize < (int)sectorSize || m_pageSize % sectorSize) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    int count = m_pageSize / sectorSize;
    ULONGLONG sector = (ULONGLONG)pageNumber * (ULONGLONG)count;
    if (ReadVolumeSectors(buffer, sector, count) != count)
        return 0;
    if (buffer[0] != 1 || Get32(buffer + 32) != pageNumber)
        return 0;
    RepairTornPageBits(buffer, m_pageSize);
    return 1;
}

int CSqlServerExtractor::ReadPageObjectId(DWORD pageNumber, int* objectId)
{
    if (objectId)
        *objectId = 0;
    if (pageNumber == 0 || !m_volume)
        return 0;
    std::vector<BYTE> buffer((size_t)m_pageSize);
    WORD sectorSize = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    int count = m_pageSize / sectorSize;
    if (count <= 0 || ReadVolumeSectors(buffer.data(), (ULONGLONG)pageNumber * count, count) != count)
        return 0;
    if (buffer[0] != 1)
        return 0;
    if (objectId)
        *objectId = (int)Get32(buffer.data() + 24);
    return 1;
}
