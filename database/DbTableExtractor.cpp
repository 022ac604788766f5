#include "database/DbTableExtractor.h"

#include "core/ByteSwap.h"
#include "core/DiskVolume.h"
#include "database/DbFileSet.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/odbc/OdbcWriter.h"
#include "engine/EntryReader.h"

#include <algorithm>
#include <cstring>

namespace {
void CopyText(char* out, size_t size, const char* text)
{
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        std::memcpy(out, text, n);
    out[n] = 0;
}
}

CDbTableExtractor::CDbTableExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns,
                                     int columnCount, int requiredColumns, int pageSize, const char* lineBreak)
{
    InitCommon(volume, pageSize);
    CopyText(m_tableName, sizeof m_tableName, tableName);
    SetColumns(columns, columnCount, requiredColumns);
    SetLineBreak(lineBreak);
}

CDbTableExtractor::CDbTableExtractor(CDiskVolume* volume, int pageSize)
{
    InitCommon(volume, pageSize);
}

void CDbTableExtractor::InitCommon(CDiskVolume* volume, int pageSize)
{
    m_volume = volume;
    m_reader = std::make_unique<CEntryReader>(volume);
    m_pageSize = pageSize > 0 ? pageSize : 0;
    size_t bytes = (size_t)m_pageSize + DB_PAGE_SLACK;
    m_pageBuffer.assign(bytes, 0);
    m_valueBuffer.assign(bytes, 0);
    m_textBuffer.assign(bytes, 0);
    m_page = m_pageBuffer.data();
}

CDbTableExtractor::~CDbTableExtractor()
{
    Close();
}

void CDbTableExtractor::Close()
{
    if (m_reader)
        m_reader->Close();
    m_object = nullptr;
    m_objectPages = nullptr;
    m_recordCount = 0;
    CloseOutput();
}

int CDbTableExtractor::ColumnType(int column) const
{
    return m_columns && column >= 0 && column < m_columnCount ? m_columns[column].typeCode : 0;
}

int CDbTableExtractor::NextPageRow()
{
    if (m_rowIndex + 1 >= m_rowsCollected) {
        m_rowIndex = -1;
        return 0;
    }
    ++m_rowIndex;
    m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
    DecodeRow();
    return 1;
}

int CDbTableExtractor::NextRecordRow()
{
    if (!NextPageRow())
        return 0;
    m_markedRow = m_rowIndex;
    return 1;
}

void CDbTableExtractor::SetColumns(const CDbColumnDef* columns, int count, int required)
{
    m_columns = columns;
    m_columnCount = columns ? std::max(count, 0) : 0;
    m_requiredColumns = std::clamp(required, 0, m_columnCount);
}

void CDbTableExtractor::ResetCursor()
{
    m_pagePos = m_lastPagePos = 0;
    m_pageCounter = 0;
    m_record = DB_NO_RECORD;
    m_recordsWritten = 0;
    m_blockPos = m_blockFirstRecord = 0;
    m_blockRows = 0;
    m_pageFirstRecord = 0;
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    m_markedRow = m_rowIndex = -1;
    m_rowOffset = m_rowLength = 0;
    m_columnIndex = m_columnsInRow = m_columnsDone = 0;
    ClearRowState();
}

bool CDbTableExtractor::OpenExtractorOutput(const CFileRecord* record, const char* outputPath,
                                            const char* outputDir, int mode)
{
    Close();
    m_status = DB_STATUS_NONE;
    if (m_columnCount == 0 && !((m_engineType == 1 || m_engineType == 4) && mode != DB_OUTPUT_RECOVERY))
        return false;
    // Pages of less than a sector cannot be stepped through.
    if (!IsDbGeometryUsable() || m_pageSize <= 0)
        return false;
    m_outputDir = outputDir ? outputDir : "";
    m_outputMode = mode;
    CDbObjectPages* pages = FindDbObjectPages(record);
    if (!pages || !m_reader)
        return false;
    m_object = record;
    m_objectPages = pages;
    if (!m_reader->Open(record, 0, TRUE)) {
        Close();
        return false;
    }
    if (mode >= DB_OUTPUT_SQLLOADER && mode <= DB_OUTPUT_UNLOAD)
        m_fieldSeparator = mode == DB_OUTPUT_UNLOAD ? m_unloadSeparator : m_csvSeparator;
    m_objectSize = record->m_size;
    m_recordCount = pages->rowCount;
    m_countGroups = 0;
    for (ULONGLONG n = m_recordCount; n > 1000; n /= 1000)
        ++m_countGroups;
    if (outputPath) {
        if (std::strlen(outputPath) >= (size_t)DB_OUTPUT_PATH_SIZE) {
            Close();
            return false;
        }
        m_outputPath = outputPath;
    } else {
        m_outputPath.clear();
    }
    ResetCursor();
    if (!m_outputPath.empty() && !OpenOutputFiles()) {
        Close();
        return false;
    }
    m_recordsWritten = 0;
    LoadNextPage();
    if (m_recordsInPage > 0 && m_rowIndex >= 0)
        m_record = 0;
    else
        SeekRecord(0);
    return true;
}

bool CDbTableExtractor::OpenWholeVolume()
{
    Close();
    m_status = DB_STATUS_NONE;
    if (!m_volume || !IsDbGeometryUsable())
        return false;
    static CFileRecord wholeVolume;
    wholeVolume = CFileRecord();
    wholeVolume.m_location = 0;
    wholeVolume.m_size = m_volume->GetTotalSectors() * m_volume->m_sectorSize;
    wholeVolume.m_recordNumber = ~0ull;
    wholeVolume.m_status = RECORD_STATUS_FOUND;
    m_object = &wholeVolume;
    m_objectPages = nullptr;
    m_objectSize = wholeVolume.m_size;
    m_recordCount = 0;
    ResetCursor();
    return true;
}

// ---- positioning ----

bool CDbTableExtractor::IsNextRecord(ULONGLONG r) const
{
    ULONGLONG next = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    return r < m_recordCount && r == next;
}

bool CDbTableExtractor::IsInLoadedPage(ULONGLONG r) const
{
    return m_recordsInPage > 0 && r >= m_pageFirstRecord && r < m_pageFirstRecord + (ULONGLONG)m_recordsInPage;
}

bool CDbTableExtractor::IsInCurrentBlock(ULONGLONG r) const
{
    return m_blockRows > 0 && r >= m_blockFirstRecord && r < m_blockFirstRecord + m_blockRows;
}

bool CDbTableExtractor::IsAtEnd() const
{
    return m_record != DB_NO_RECORD && m_record >= m_recordCount && m_columnIndex >= m_columnsInRow;
}

bool CDbTableExtractor::SetPagePos(ULONGLONG position)
{
    if (position >= m_objectSize)
        return false;
    m_pagePos = m_lastPagePos = position;
    return true;
}

int CDbTableExtractor::LoadNextPage()
{
    m_pageFirstRecord += (ULONGLONG)std::max(m_recordsInPage, 0);
    int result = LoadPage(m_pagePos, 1);
    m_pagePos += (ULONGLONG)m_pageSize;
    m_lastPagePos = m_pagePos;
    return result;
}

int CDbTableExtractor::SetCurrentRecord(ULONGLONG record)
{
    if (!IsInLoadedPage(record))
        return 0;
    int index = (int)(record - m_pageFirstRecord);
    if (index >= m_rowsCollected || index >= (int)m_rowOffsets.size())
        return 0;
    m_record = record;
    m_rowIndex = index;
    m_rowOffset = m_rowOffsets[(size_t)index];
    if (!m_rowLengths.empty() && index < (int)m_rowLengths.size())
        m_rowLength = m_rowLengths[(size_t)index];
    DecodeRow();
    return 1;
}

// Steps 5 to 8 of a seek: from the start of the record's block, at most one
// block of pages.
int CDbTableExtractor::SearchBlockFor(ULONGLONG r)
{
    if (!m_objectPages)
        return 0;
    if (!IsInCurrentBlock(r)) {
        if (!m_objectPages->LocateRecord(r, &m_blockPos, &m_blockFirstRecord, &m_blockRows))
            return 0;
    }
    if (!SetPagePos(m_blockPos))
        return 0;
    m_pageFirstRecord = m_blockFirstRecord;
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    ULONGLONG step = g_dbGeometry.sectorsPerPage;
    if (step == 0)
        return 0;
    for (ULONGLONG s = 0; s < g_dbGeometry.sectorsPerBlock; s += step) {
        if (LoadNextPage()) {
            if (IsInLoadedPage(r))
                return SetCurrentRecord(r);
        } else if (IsAtEnd()) {
            return 0;
        }
        if (m_pagePos >= m_objectSize)
            break;
    }
    return 0;
}

int CDbTableExtractor::SeekRecord(ULONGLONG r)
{
    if (!m_object || r >= m_recordCount)
        return 0;
    if (r == m_record)
        return 1;
    if (IsNextRecord(r))
        return MoveNext();
    if (IsInLoadedPage(r))
        return SetCurrentRecord(r);
    return SearchBlockFor(r);
}

int CDbTableExtractor::MoveNext()
{
    if (!m_object)
        return 0;
    if (m_record != DB_NO_RECORD && m_record >= m_recordCount)
        return 0;
    ULONGLONG next = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    if (next >= m_recordCount)
        return 0;
    if (IsInLoadedPage(next) && NextRecordRow()) {
        m_record = next;
        return 1;
    }
    // The next record follows the loaded page: go on with the pages after
    // it (at most one block of them) instead of starting at the block again.
    if (m_record != DB_NO_RECORD && m_recordsInPage > 0 && next == m_pageFirstRecord + (ULONGLONG)m_recordsInPage &&
        m_pagePos == m_lastPagePos) {
        ULONGLONG step = g_dbGeometry.sectorsPerPage;
        for (ULONGLONG s = 0; step && s < g_dbGeometry.sectorsPerBlock && m_pagePos < m_objectSize; s += step) {
            if (LoadNextPage() && IsInLoadedPage(next))
                return SetCurrentRecord(next);
            if (m_pageFirstRecord + (ULONGLONG)std::max(m_recordsInPage, 0) > next)
                break;
        }
    }
    return SearchBlockFor(next);
}

int CDbTableExtractor::GoToColumn(int i)
{
    if (i < 0 || i >= m_columnsInRow)
        return 0;
    if (i > 0) {
        if (i == m_columnIndex)
            return 1;
        if (i == m_columnIndex + 1)
            return NextColumn(m_columnIndex);
    }
    if (!BeginColumns())
        return 0;
    for (int c = 0; c < i; ++c)
        if (!NextColumn(c))
            return 0;
    return 1;
}

int CDbTableExtractor::GetColumnText(int i, char* out, int size)
{
    m_valueLength = 0;
    if (out && size > 0)
        out[0] = 0;
    if (!GoToColumn(i))
        return 0;
    return FormatColumnText(i, out, size);
}

int CDbTableExtractor::GetColumnRaw(int i, BYTE* out, int size)
{
    if (!GoToColumn(i))
        return 0;
    return ReadColumnRaw(i, out, size);
}

int CDbTableExtractor::MeasureColumnsInRange(ULONGLONG first, ULONGLONG count)
{
    if (!SeekRecord(first))
        return 0;
    int best = 0;
    for (ULONGLONG n = 0; n < count; ++n) {
        int c = 0;
        if (!MeasureRecordColumns(&c))
            break;
        best = std::max(best, c);
        if (n + 1 < count && !MoveNext())
            break;
    }
    return best;
}

int CDbTableExtractor::MeasureColumnFit()
{
    bool small = m_recordCount < 30;
    ULONGLONG n = small ? m_recordCount : 10;
    int best = MeasureColumnsInRange(0, n);
    if (best == 0)
        return 0;
    if (small || best == m_columnCount)
        return m_columnsInRow;
    best = std::max(best, MeasureColumnsInRange(m_recordCount / 2, 10));
    if (best == m_columnCount)
        return best;
    return std::max(best, MeasureColumnsInRange(m_recordCount - 10, 10));
}

bool CDbTableExtractor::CheckFirstRecords()
{
    if (!SeekRecord(0))
        return false;
    for (int n = 0; n < 10; ++n) {
        if (!MeasureRecordColumns(nullptr))
            return false;
        if (n + 1 < 10 && !MoveNext())
            break;
    }
    return true;
}

int CDbTableExtractor::RewindPageMap()
{
    m_mapCache = DbMapCache();
    m_pageCounter = 0;
    return 1;
}

// ---- helpers for the engines ----

const BYTE* CDbTableExtractor::GetRowPtr() const
{
    if (m_rowIndex == -1 || m_rowOffset < 0 || m_rowOffset >= m_pageDataEnd || !m_page)
        return nullptr;
    return m_page + m_rowOffset;
}

void CDbTableExtractor::EndColumns()
{
    m_columnIndex = m_columnsInRow;
    m_rowOffset = m_pageDataEnd;
}

bool CDbTableExtractor::CurrentColumnFits()
{
    return GetCurrentColumnSize() + m_rowOffset < m_pageDataEnd;
}

bool CDbTableExtractor::PageNumberToPos(DWORD page, ULONGLONG* position) const
{
    if (!m_objectPages) {
        if (position)
            *position = 0;
        return false;
    }
    return m_objectPages->FindPageOffset(page, position);
}

int CDbTableExtractor::ReadObjectBytes(BYTE* buffer, ULONGLONG position, int size)
{
    if (!buffer || size <= 0) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    int n = 0;
    if (m_objectPages && m_reader && m_reader->IsOpen()) {
        n = (int)m_reader->ReadAt(buffer, position, (size_t)size);
    } else if (m_object && m_volume && position < m_objectSize) {
        // The whole volume: whole sectors around the bytes asked for.
        WORD sectorSize = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
        ULONGLONG end = std::min(m_objectSize, position + (ULONGLONG)size);
        ULONGLONG first = position / sectorSize;
        int count = (int)((end + sectorSize - 1) / sectorSize - first);
        std::vector<BYTE> sectors((size_t)count * sectorSize);
        int got = m_volume->ReadSectors(sectors.data(), first, count);
        if (got == count) {
            n = (int)(end - position);
            std::memcpy(buffer, sectors.data() + (position - first * sectorSize), (size_t)n);
        }
    }
    m_status = n == 0 ? DB_STATUS_PAGE_UNREAD : DB_STATUS_NONE;
    return n;
}

int CDbTableExtractor::ReadVolumeSectors(BYTE* buffer, ULONGLONG sector, int count)
{
    if (!m_volume)
        return 0;
    int n = m_volume->ReadSectors(buffer, sector, count);
    m_status = n == count ? DB_STATUS_NONE : (m_volume->m_status ? (int)m_volume->m_status : DB_STATUS_PAGE_UNREAD);
    return n;
}

WORD OrderWord(int byteOrder, WORD v)
{
    return byteOrder == 2 ? ByteSwap16(v) : v;
}

DWORD OrderDword(int byteOrder, DWORD v)
{
    return byteOrder == 2 ? ByteSwap32(v) : v;
}

ULONGLONG OrderQword(int byteOrder, ULONGLONG v)
{
    return byteOrder == 2 ? ByteSwap64(v) : v;
}

WORD CDbTableExtractor::OrderWord(WORD v) const
{
    return ::OrderWord(m_byteOrder, v);
}

DWORD CDbTableExtractor::OrderDword(DWORD v) const
{
    return ::OrderDword(m_byteOrder, v);
}

ULONGLONG CDbTableExtractor::OrderQword(ULONGLONG v) const
{
    return ::OrderQword(m_byteOrder, v);
}

int HasNoControlBytes(const BYTE* data, int n)
{
    for (int i = 0; i < n; ++i)
        if (data[i] <= 8)
            return 0;
    return 1;
}

int TrimmedTextLength(const BYTE* data, int n)
{
    int length = 0;
    while (length < n && data[length] > 8)
        ++length;
    while (length > 0 && data[length - 1] == ' ')
        --length;
    return length;
}

int TextLengthToNul(const BYTE* data, int n)
{
    for (int i = 0; i < n; ++i)
        if (data[i] == 0)
            return i;
    return n;
}

namespace {
int BytesLeftInPage(int offset, int end, int n)
{
    return std::max(0, std::min(n, end - offset));
}
}

int CDbTableExtractor::HasNoControlBytes(int n) const
{
    return ::HasNoControlBytes(m_page + m_rowOffset, BytesLeftInPage(m_rowOffset, m_pageDataEnd, n));
}

int CDbTableExtractor::TrimmedTextLength(int n) const
{
    return ::TrimmedTextLength(m_page + m_rowOffset, BytesLeftInPage(m_rowOffset, m_pageDataEnd, n));
}

int CDbTableExtractor::TextLengthToNul(int n) const
{
    return ::TextLengthToNul(m_page + m_rowOffset, BytesLeftInPage(m_rowOffset, m_pageDataEnd, n));
}
