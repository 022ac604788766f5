// Oracle tables read straight from their datafiles: the page map of a
// segment from its header's extent map, and the mapped page operations.
#include "database/DbFileSet.h"
#include "database/oracle/OracleBytes.h"
#include "database/oracle/OracleDictionary.h"
#include "database/oracle/OracleExtractor.h"

#include <algorithm>
#include <vector>

using orabytes::Get32;

// On failure *block keeps its old value, so callers must test the result first.
int COracleExtractor::MapPage(ULONGLONG pageIndex, int* fileIndex, int* block)
{
    DWORD page = 0;
    if (!MapPageInMap(pageIndex, fileIndex, &page))
        return 0;
    *block = (int)page;
    return 1;
}

// Row state is cleared before the read, so a page that cannot be read leaves no rows or block mode
// of the previous page behind.
int COracleExtractor::LoadMappedPage(int fileIndex, int block, int mode)
{
    m_rowIndex = -1;
    m_rowOffset = 0;
    m_rowsCollected = 0;
    m_recordsInPage = 0;
    m_blockMode = 0;
    m_tableCount = 0;
    if (!LoadFilePage(fileIndex, (DWORD)block)) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    m_status = DB_STATUS_NONE;
    // Mode 2 loads a page without recording its place; the recorded file and block stay those of
    // the last successful read in another mode.
    if (mode != 2) {
        m_mappedFile = fileIndex;
        m_mappedBlock = (DWORD)block;
    }
    return LoadPageBuffer(mode);
}

// Takes the next row of the loaded page when the next record is there. Otherwise it finds the page
// from the row counts, reloads from it and positions by record number.
int COracleExtractor::MoveNextMapped()
{
    if (!m_pageMap)
        return 0;
    ULONGLONG next = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    // Records beyond the counted ones may still exist while the map is incomplete, so more pages
    // are indexed before giving up.
    if (next >= m_recordCount && (m_mapComplete || !IndexUntilRecord(next)))
        return 0;
    if (m_record != DB_NO_RECORD && IsInLoadedPage(next) && NextRecordRow()) {
        m_record = next;
        return 1;
    }
    if (!IsInCurrentBlock(next)) {
        int index = 0;
        ULONGLONG first = 0;
        DWORD rows = 0;
        if (!FindPageOfRecord(next, &index, &first, &rows)) {
            // A block of zero rows contains no record, so the next call has to search again.
            m_blockFirstRecord = 0;
            m_blockRows = 0;
            return 0;
        }
        m_blockPos = (ULONGLONG)index;
        m_pageCounter = index;
        m_blockFirstRecord = first;
        m_blockRows = rows;
    }
    m_pageFirstRecord = m_blockFirstRecord;
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    m_pageCounter = (int)m_blockPos;
    // The bound keeps the loop finite. A load that fails without an error status, short of the
    // end, just moves on to another try.
    for (size_t guard = 0; guard <= m_pageRowCounts.size(); ++guard) {
        if (LoadNextMappedPage()) {
            if (IsInLoadedPage(next))
                return SetCurrentRecord(next);
        } else if (m_status != DB_STATUS_NONE || IsAtEnd()) {
            return 0;
        }
    }
    return 0;
}

// Counts the rows of one more page per call. An unreadable or foreign page is entered with 0 rows,
// which keeps the entries in step with the page numbers.
int COracleExtractor::IndexNextMappedPage(int* percent)
{
    if (!m_pageMap)
        return 0;
    if (m_mapPages == 0) {
        m_mapPages = m_pageMap->GetTotalPages();
        m_mapPagesIndexed = 0;
        if (m_mapPages == 0)
            return 0;
    }
    if (m_mapPagesIndexed >= m_mapPages) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    int file = 0, block = 0;
    if (!MapPage(m_mapPagesIndexed, &file, &block)) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    ++m_mapPagesIndexed;
    // The page goes into the value buffer, so any column value held there is overwritten.
    BYTE* buffer = m_valueBuffer.data();
    if (!ReadFilePage(file, (DWORD)block, buffer)) {
        AddPageRowCount(0);
        return 1;
    }
    m_status = DB_STATUS_NONE;
    // The current block stays as it was: the rows are counted by a probe of its own.
    COracleExtractor probe(m_volume, m_byteOrder, m_pageSize);
    probe.SetRowFilter(m_rowFilter);
    int id = 0, live = 0, a = 0, b = 0, c = 0, d = 0;
    // The header must be parsed first because it sets the id that the filter compares. A filter of
    // 0 accepts any object.
    if (probe.ParseBlockHeader(buffer, &id, nullptr, nullptr, nullptr, nullptr) &&
        (m_objectIdFilter == 0 || (DWORD)id == m_objectIdFilter) &&
        probe.CountPageRows(buffer, &live, &a, &b, &c, &d))
        AddPageRowCount((WORD)live);
    else
        AddPageRowCount(0);
    if (percent)
        *percent = (int)(m_mapPagesIndexed * 100 / m_mapPages);
    if (m_mapPagesIndexed >= m_mapPages) {
        if (percent)
            *percent = 100;
        m_mapComplete = 1;
    }
    return 1;
}

bool COracleExtractor::ReadSegmentExtents(int fileNo, DWORD blockAddress, CDbFileExtentList* out)
{
    m_pageCounter = 0;
    // The low 20 bits are the block within the file and the rest is the file part: 0x00C00123 is
    // block 0x123 with base 0x00C00000.
    DWORD block = blockAddress & 0xFFFFF;
    BYTE* page = m_valueBuffer.data();
    if (!out || !ReadFilePage(fileNo, block, page))
        return false;
    BYTE type = 0, format = 0;
    int address = 0, order = m_byteOrder;
    if (!CheckOracleSegmentHeader((ULONGLONG)block * (ULONGLONG)m_pageSize, page, m_pageSize, &type, &format,
                                  &address, &order))
        return false;
    m_byteOrder = order;
    InitEngineVersion(format);
    DWORD fileBase = (DWORD)address & ~0xFFFFFu;
    int o = order == 2 ? 2 : 1;
    // The engine version and the type byte choose where the count, object id and extent list lie,
    // so InitEngineVersion has to run before this.
    int countAt = 36, idAt = 100, runsAt = 108;
    if (m_engineVersion == 1) {
        idAt = 28;
        countAt = 32;
        runsAt = 64;
    } else if (page[0] == 35) {
        idAt = 272;
        runsAt = 280;
    }
    DWORD count = Get32(page + countAt, o);
    // The list must end inside the page: with 8192 bytes and a start of 108, 1010 extents end at
    // 8188 and 1011 would not fit.
    if (count >= (DWORD)((m_pageSize - 4) / 8) || runsAt + 8 * (ULONGLONG)count > (ULONGLONG)m_pageSize)
        return false;
    std::vector<std::pair<DWORD, DWORD>> runs;
    for (DWORD i = 0; i < count; ++i) {
        DWORD first = Get32(page + runsAt + 8 * i, o) - fileBase;
        DWORD blocks = Get32(page + runsAt + 8 * i + 4, o);
        // Adjacent extents are joined: (9, 8) followed by (17, 8) becomes (9, 16). List order is
        // kept.
        if (!runs.empty() && runs.back().first + runs.back().second == first)
            runs.back().second += blocks;
        else
            runs.emplace_back(first, blocks);
    }
    // The output is filled only after the checks have passed, so a false result leaves it
    // untouched.
    out->objectId = Get32(page + idAt, o);
    out->fileNo = fileNo;
    out->extents = std::move(runs);
    return true;
}
