#include "database/DbSlottedPageExtractor.h"

#include "database/DbValueHelpers.h"
#include "engine/NtfsInode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

const BYTE* CDbSlottedPageExtractor::GetDecodedData(int column) const
{
    if (GetDecodedLength(column) < 0)
        return nullptr;
    return m_page + GetDecodedOffset(column);
}

int CDbSlottedPageExtractor::GetDecodedOffset(int column) const
{
    if (GetDecodedLength(column) < 0)
        return -1;
    return m_columnStart[column];
}

void CDbSlottedPageExtractor::TakePageCopy(const BYTE* page)
{
    if (page != m_pageBuffer.data())
        std::memcpy(m_pageBuffer.data(), page, (size_t)m_pageSize);
    m_page = m_pageBuffer.data();
    m_pageDataEnd = m_pageSize;
}

int CDbSlottedPageExtractor::LoadPage(ULONGLONG position, int)
{
    m_rowIndex = -1;
    m_rowOffset = 0;
    m_rowsCollected = m_recordsInPage = 0;
    ClearLoadedPageState();
    m_page = m_pageBuffer.data();
    m_pageDataEnd = m_pageSize;
    if (ReadObjectBytes(m_pageBuffer.data(), position, m_pageSize) != m_pageSize)
        return 0;
    if (!ParsePageHeader(m_page, nullptr, nullptr, nullptr, nullptr, nullptr))
        return 0;
    PrepareLoadedPage();
    if (!CollectPageRows())
        return 0;
    return NextPageRow();
}

int CDbSlottedPageExtractor::FindFirstRow()
{
    if (m_rowIndex >= 0) {
        for (int off = FirstRowSearchStart(); off >= 0 && off < m_pageSize; ++off) {
            if (IsValidRow(m_page + off)) {
                m_rowOffset = off;
                DecodeRow();
                return 1;
            }
        }
    }
    std::printf("fatal error - cannot find the start of db2 data block(%d)\n", m_pageCounter);
    return 0;
}

int CDbSlottedPageExtractor::GetColumnStorageSize(int column)
{
    if (!m_columns || column < 0 || column >= m_columnCount)
        return 0;
    switch (m_columns[column].typeCode) {
    case 9:
    case 31:
        return 1;
    case 10:
        return 2;
    case 11:
    case 16:
    case 23:
    case 25:
        return 4;
    case 14:
    case 24:
    case 26:
        return 8;
    case 17:
    case 18:
    case 19:
        return DecimalStorageSize(m_columns[column].length);
    default:
        return m_columns[column].length;
    }
}

int CDbSlottedPageExtractor::GetCurrentColumnSize()
{
    int length = GetDecodedLength(m_columnIndex);
    return length < 0 ? 0 : length;
}

int CDbSlottedPageExtractor::BeginColumns()
{
    if (m_rowIndex == -1 || m_rowIndex >= m_rowsCollected)
        return 0;
    m_columnIndex = m_columnsDone = 0;
    m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
    DecodeRow();
    if (m_rowStart < 0) {
        EndColumns();
        return 0;
    }
    return 1;
}

int CDbSlottedPageExtractor::ReadColumnRaw(int, BYTE* out, int size)
{
    int column = m_columnIndex;
    int length = GetDecodedLength(column);
    if (length < 0) {
        NextColumn(column);
        return 0;
    }
    int room = ReservesTextEnd(ColumnType(column)) ? size - 1 : size;
    int n = std::max(0, std::min(length, room));
    if (out && n > 0)
        std::memcpy(out, m_page + m_columnStart[column], (size_t)n);
    NextColumn(column);
    return n;
}

bool CDbSlottedPageExtractor::BeginColumnText(char* out, int size) const
{
    if (!out || size <= 0)
        return false;
    out[0] = 0;
    return m_rowIndex != -1 && m_rowStart >= 0;
}

bool CDbSlottedPageExtractor::BeginColumnWrite(int column)
{
    m_status = DB_STATUS_NONE;
    return GoToColumn(column) && m_rowIndex >= 0;
}

bool CDbSlottedPageExtractor::PreviewLargeObject(int type, LargeObjectPreview form, BYTE* chunk, char* out,
                                                 int size)
{
    if (!OpenLargeObject(type))
        return false;
    unsigned n = 0;
    if (ReadLargeObject(chunk, &n) && n > 0) {
        if (form == LargeObjectPreview::Text) {
            int m = std::min({(int)n, 100, size - 1});
            std::memcpy(out, chunk, (size_t)m);
            out[m] = 0;
        } else if (form == LargeObjectPreview::Utf16Text) {
            int units = std::min((int)n, 100) / 2;
            std::vector<WCHAR> wide((size_t)units + 1);
            for (int i = 0; i < units; ++i)
                wide[(size_t)i] = (WCHAR)(chunk[2 * (size_t)i] | chunk[2 * (size_t)i + 1] << 8);
            char converted[256];
            int m = std::min(std::max(WideToAnsi(converted, wide.data(), units), 0), size - 1);
            std::memcpy(out, converted, (size_t)m);
            out[m] = 0;
        } else {
            FormatHexLiteral(chunk, out, std::max(std::min((int)n, (size - 3) / 2), 0));
        }
    }
    CloseLargeObject();
    return true;
}
