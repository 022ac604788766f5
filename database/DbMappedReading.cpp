// Reading a table straight from its container files through a page map:
// pages are indexed (their records counted) on demand, records are found
// through the per-page counts, outputs open without a found object.
#include "database/DbFileSet.h"
#include "database/DbTableExtractor.h"

#include "database/DbPageGeometry.h"

#include <algorithm>
#include <cstring>

// The old set is closed first, so a failed open leaves none at all. Success needs only a non-empty
// name list: files that could not be opened show up later as failed reads.
bool CDbTableExtractor::OpenFileSet(const CDbFileNameList& names)
{
    CloseFileSet();
    auto files = std::make_unique<CDbFileSet>();
    if (!files->Open(names))
        return false;
    m_fileSet = std::move(files);
    m_cachedFile = -1;
    m_useFileSet = 1;
    return true;
}

bool CDbTableExtractor::CloseFileSet()
{
    m_fileSet.reset();
    m_mapPages = 0;
    m_mapComplete = 0;
    m_recordCount = 0;
    m_useFileSet = 0;
    m_cachedFile = -1;
    return true;
}

ULONGLONG CDbTableExtractor::GetFilePageCount(int index)
{
    return m_fileSet ? m_fileSet->GetPageCount(index, m_pageSize) : 0;
}

bool CDbTableExtractor::ReadFilePage(int fileNo, DWORD page, BYTE* buffer)
{
    return ReadFilePages(fileNo, page, 1, buffer) && m_pageSize > 0;
}

// Reads n pages into a buffer that must hold all n. A file that ends inside the request still
// succeeds if at least the first page arrived whole, and the rest is zeroed: with 4,096-byte
// pages, 5,904 of 8,192 bytes pass, 1,808 do not.
bool CDbTableExtractor::ReadFilePages(int fileNo, DWORD page, int n, BYTE* buffer)
{
    if (!m_fileSet || fileNo < 1 || fileNo > m_fileSet->GetCount() || n <= 0 || m_pageSize <= 0 || !buffer)
        return false;
    DWORD size = (DWORD)m_pageSize * (DWORD)n;
    DWORD got = 0;
    bool whole = m_fileSet->Read(fileNo - 1, (ULONGLONG)page * (ULONGLONG)m_pageSize, buffer, size, &got);
    if (whole)
        return true;
    if (got < (DWORD)m_pageSize)
        return false;
    std::memset(buffer + got, 0, size - got);
    return true;
}

bool CDbTableExtractor::LoadFilePage(int fileNo, DWORD page)
{
    if (m_cachedFile == fileNo && m_cachedPage == page)
        return true;
    if (!ReadFilePage(fileNo, page, m_pageBuffer.data())) {
        // The buffer no longer holds the page the cache names, so both are cleared; -1 matches no
        // file number, as these start at 1.
        std::memset(m_pageBuffer.data(), 0, (size_t)m_pageSize);
        m_cachedFile = -1;
        return false;
    }
    m_cachedFile = fileNo;
    m_cachedPage = page;
    return true;
}

// Appends one page to two parallel arrays, its row count and the number of its first record.
// Counts of 3, 0 and 2 give first records 0, 3 and 3 and a total of 5.
void CDbTableExtractor::AddPageRowCount(WORD records)
{
    ULONGLONG first = m_pageFirstRecords.empty() ? 0 : m_pageFirstRecords.back() + m_pageRowCounts.back();
    m_pageRowCounts.push_back(records);
    m_pageFirstRecords.push_back(first);
    m_recordCount += records;
}

bool CDbTableExtractor::FindPageOfRecord(ULONGLONG record, int* pageIndex, ULONGLONG* firstRecord,
                                         DWORD* records) const
{
    // The last page whose first record is at most the record, holding it.
    auto it = std::upper_bound(m_pageFirstRecords.begin(), m_pageFirstRecords.end(), record);
    // upper_bound stops past the page wanted; stepping back skips empty pages, which share a first
    // record with a neighbour. With counts 3, 2, 0 the first records are 0, 3, 5: record 4 is on
    // page 1, and record 5 steps over page 2 and fails on page 1.
    while (it != m_pageFirstRecords.begin()) {
        --it;
        size_t i = (size_t)(it - m_pageFirstRecords.begin());
        if (m_pageRowCounts[i] == 0)
            continue;
        if (record >= *it + m_pageRowCounts[i])
            return false;
        *pageIndex = (int)i;
        *firstRecord = *it;
        *records = m_pageRowCounts[i];
        return true;
    }
    return false;
}

// Turns an index over all runs of the map into a file and page. With runs 100+15 and 200+1 in file
// 1 and 7+3 in file 2, index 15 is page 200 of file 1 and index 17 is page 8 of file 2.
bool CDbTableExtractor::MapPageInMap(ULONGLONG index, int* file, DWORD* page)
{
    if (!m_pageMap)
        return false;
    DbMapCache& c = m_mapCache;
    if (c.entry >= 0 && index >= c.firstIndex && index < c.firstIndex + c.length) {
        *file = c.file;
        *page = c.firstPage + (DWORD)(index - c.firstIndex);
        return true;
    }
    int entry = 0, run = 0;
    ULONGLONG first = 0;
    // An index past the cached run resumes the walk there, so reading forwards does not rescan the
    // map; an earlier index starts again from run 0.
    if (c.entry >= 0 && index >= c.firstIndex) {
        entry = c.entry;
        run = c.run;
        first = c.firstIndex;
    }
    for (; entry < m_pageMap->GetCount(); ++entry, run = 0) {
        const CDbFileExtentList* l = m_pageMap->GetAt(entry);
        for (; run < (int)l->extents.size(); ++run) {
            DWORD length = l->extents[(size_t)run].second;
            if (index < first + length) {
                c.entry = entry;
                c.run = run;
                c.firstIndex = first;
                c.file = l->fileNo;
                c.firstPage = l->extents[(size_t)run].first;
                c.length = length;
                // Entries may belong to different objects, so the filter follows the entry whose
                // run is entered.
                m_objectIdFilter = l->objectId;
                *file = c.file;
                *page = c.firstPage + (DWORD)(index - first);
                return true;
            }
            first += length;
        }
    }
    return false;
}

bool CDbTableExtractor::LoadMappedPageAt(ULONGLONG pageIndex)
{
    int file = 0, page = 0;
    if (!MapPage(pageIndex, &file, &page))
        return false;
    return LoadMappedPage(file, page, 1) != 0;
}

bool CDbTableExtractor::LoadNextMappedPage()
{
    m_status = DB_STATUS_NONE;
    // Must come before the load, while m_recordsInPage still counts the page being left.
    m_pageFirstRecord += (ULONGLONG)std::max(m_recordsInPage, 0);
    int file = 0, page = 0;
    if (!MapPage((ULONGLONG)m_pageCounter, &file, &page)) {
        m_rowIndex = -1;
        m_rowOffset = 0;
        m_rowsCollected = m_recordsInPage = 0;
        m_status = DB_STATUS_PAGE_UNREAD;
        return false;
    }
    LoadMappedPage(file, page, 1);
    // Moves on even when the load failed, so the next call takes the following page.
    ++m_pageCounter;
    m_pagePos += (ULONGLONG)m_pageSize;
    m_lastPagePos = m_pagePos;
    return m_status == DB_STATUS_NONE;
}

bool CDbTableExtractor::IndexUntilRecord(ULONGLONG record)
{
    for (ULONGLONG guard = 0; m_recordCount <= record; ++guard) {
        int percent = 0;
        if (!IndexNextMappedPage(&percent))
            break;
        if (percent >= 100 && m_recordCount <= record)
            break;
    }
    return m_recordCount > record;
}

// Tries the cheap ways first: the current record, the next one, one in the loaded page. Only then
// is the page looked up in the counts and loaded; a record not yet counted first makes indexing go
// on up to it.
bool CDbTableExtractor::SeekRecordMapped(ULONGLONG record)
{
    if (record >= m_recordCount) {
        if (m_mapComplete || !IndexUntilRecord(record))
            return false;
    }
    if (record == m_record)
        return true;
    if (IsNextRecord(record))
        return MoveNextMapped() != 0;
    if (IsInLoadedPage(record))
        return SetCurrentRecord(record) != 0;
    int index = 0;
    ULONGLONG first = 0;
    DWORD rows = 0;
    if (!FindPageOfRecord(record, &index, &first, &rows))
        return false;
    m_mappedBlock = index;
    m_pageCounter = index;
    m_pageFirstRecord = first;
    // LoadNextMappedPage adds the old page's record count to m_pageFirstRecord; with the count at
    // zero, the value just set survives.
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    for (ULONGLONG guard = 0; guard <= m_pageRowCounts.size(); ++guard) {
        if (LoadNextMappedPage()) {
            if (IsInLoadedPage(record))
                return SetCurrentRecord(record) != 0;
        } else if (m_status != DB_STATUS_NONE || IsAtEnd()) {
            return false;
        }
    }
    return false;
}

// Stores the map and definition as pointers, so both must outlive the reading.
void CDbTableExtractor::SetFileSetTable(DWORD objectIdFilter, CDbTableDef* def, CDbFileExtentListArray* map)
{
    m_tableDef = def;
    if (def)
        SetColumns(def->GetColumns(), def->GetColumnCount(), 1);
    m_pageMap = map;
    m_objectIdFilter = objectIdFilter;
    // A cached run of the former map would answer for the new one.
    m_mapCache = DbMapCache();
    m_mapPages = 0;
}

bool CDbTableExtractor::OpenFileSetTable(DWORD objectIdFilter, CDbTableDef* def, CDbFileExtentListArray* map)
{
    m_mapComplete = 0;
    // A map from a file or a medium must stay inside the files.
    if (!m_fileSet || (map && !map->FitsFiles(*m_fileSet, m_pageSize)))
        return false;
    SetFileSetTable(objectIdFilter, def, map);
    return StartMappedRead();
}

bool CDbTableExtractor::StartMappedRead()
{
    RewindPageMap();
    m_pagePos = m_lastPagePos = 0;
    m_record = DB_NO_RECORD;
    m_recordsWritten = 0;
    m_blockPos = m_blockFirstRecord = 0;
    m_blockRows = 0;
    m_markedRow = m_rowIndex = -1;
    m_rowOffset = 0;
    m_pageFirstRecord = 0;
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    m_mappedBlock = -1;
    ClearRowState();
    m_pageCounter = 0;
    int file = 0, page = 0;
    if (!MapPage(0, &file, &page))
        return false;
    LoadMappedPage(file, page, 1);
    // Page 0 is used up by the load above, so the counter, which names the next page to load,
    // stands at 1.
    m_pageCounter = 1;
    if (m_recordsInPage > 0 && m_rowIndex >= 0) {
        m_record = 0;
        return true;
    }
    return LoadNextMappedPage();
}

void CDbTableExtractor::ComputeCountGroups(ULONGLONG records)
{
    m_countGroups = 0;
    for (ULONGLONG n = records; n > 1000; n /= 1000)
        ++m_countGroups;
}

bool CDbTableExtractor::OpenMappedOutput(const char* outputPath, const char* outputDir, int mode)
{
    m_status = DB_STATUS_NONE;
    // An output without columns is let through only for engine type 1 and outside recovery mode.
    if (m_columnCount == 0 && !(m_engineType == 1 && mode != DB_OUTPUT_RECOVERY))
        return false;
    if (!outputPath || std::strlen(outputPath) >= (size_t)DB_OUTPUT_PATH_SIZE)
        return false;
    m_outputDir = outputDir ? outputDir : "";
    m_outputMode = mode;
    if (mode >= DB_OUTPUT_SQLLOADER && mode <= DB_OUTPUT_UNLOAD)
        m_fieldSeparator = mode == DB_OUTPUT_UNLOAD ? m_unloadSeparator : m_csvSeparator;
    m_countGroups = 2;
    m_outputPath = outputPath;
    if (!OpenOutputFiles()) {
        CloseOutput();
        return false;
    }
    m_recordsWritten = 0;
    return true;
}

ULONGLONG CDbTableExtractor::GetMappedPageCount()
{
    return m_pageMap ? m_pageMap->GetTotalPages() : 0;
}
