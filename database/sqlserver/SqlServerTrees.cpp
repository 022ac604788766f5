// Reading a table by its own structures: the data pages under an index tree
// in the order the walk meets them, or the next-page links from a first
// page. Pages are read from the volume taken as the database file (page n at
// byte n × page size); every page is visited once and the walk's depth is
// bounded.
#include "database/DbObjectPages.h"
#include "database/sqlserver/SqlServerExtractor.h"

#include <algorithm>
#include <vector>

namespace {

WORD Get16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// Index trees of real databases are a few levels deep.
const int kMaxTreeDepth = 32;

bool AddOnce(CDwordSet& set, DWORD value)
{
    if (set.ContainsLinear(value))
        return false;
    return set.Add(&value) >= 0;
}

} // namespace

int CSqlServerExtractor::CollectTreePages(DWORD pageNumber, CDwordSet& result)
{
    if (pageNumber == 0)
        return 1;
    if (!AddOnce(m_visitedPages, pageNumber))
        return 1;
    if (m_pageEntries && m_pageEntryCount > 0 && FindPageEntry(m_pageEntries, m_pageEntryCount, pageNumber) != 0) {
        AddOnce(result, pageNumber);
        return 1;
    }
    if (m_treeDepth >= kMaxTreeDepth)
        return 1;
    std::vector<BYTE> page((size_t)m_pageSize);
    if (!ReadVolumePage(pageNumber, page.data()))
        return 0;
    DWORD own = 0;
    if (ParsePageHeader(page.data(), nullptr, nullptr, &own, nullptr, nullptr)) {
        if (own == pageNumber)
            AddOnce(result, pageNumber);
        return 1;
    }
    if (!ParseIndexPageHeader(page.data(), nullptr, nullptr, nullptr, nullptr, nullptr))
        return 1;
    int slots = Get16(page.data() + 22);
    int fixed = Get16(page.data() + 14);
    if (fixed < 7)
        return 1;
    int pointer = fixed - 6;
    if (m_indexKind == 2) {
        if (fixed == m_keyLength && fixed >= 9)
            pointer = fixed - 8;
        else if (fixed == m_keyLength - 2)
            pointer = fixed - 6;
        else
            return 1;
    }
    ++m_treeDepth;
    for (int i = 0; i < slots; ++i) {
        int at = GetSlotRowOffset(page.data(), i);
        if (at == 0 || at + pointer + 4 > m_pageSize || !IsIndexRow(page.data() + at))
            continue;
        if (!CollectTreePages(Get32(page.data() + at + pointer), result) && m_status != DB_STATUS_NONE)
            break;
    }
    --m_treeDepth;
    return 1;
}

int CSqlServerExtractor::OpenByIndexTree(DWORD pageNumber)
{
    if (!OpenWholeVolume())
        return 0;
    m_readMode = 1;
    ClearRowState();
    m_visitedPages.SetSize(0);
    m_dataPages.SetSize(0);
    m_treeDepth = 0;
    if (!CollectTreePages(pageNumber, m_dataPages) || m_dataPages.GetCount() == 0)
        return 0;
    m_pageCounter = 0;
    m_pageFirstRecord = 0;
    ULONGLONG position = (ULONGLONG)m_dataPages.GetValue(0) * (ULONGLONG)m_pageSize;
    m_pagePos = position + (ULONGLONG)m_pageSize;
    if (LoadPage(position, 1) && m_recordsInPage > 0) {
        m_record = 0;
        m_markedRow = m_rowIndex;
        return 1;
    }
    // The first page holds no rows: the next listed page with rows.
    m_record = DB_NO_RECORD;
    if (!MoveNextListed())
        return 0;
    return 1;
}

int CSqlServerExtractor::EndPageListRead()
{
    Close();
    m_readMode = 0;
    return 1;
}

int CSqlServerExtractor::OpenByPageChain(DWORD pageNumber)
{
    if (!OpenWholeVolume())
        return 0;
    m_readMode = 2;
    ClearRowState();
    m_visitedPages.SetSize(0);
    AddOnce(m_visitedPages, pageNumber);
    m_pageCounter = 0;
    m_pageFirstRecord = 0;
    ULONGLONG position = (ULONGLONG)pageNumber * (ULONGLONG)m_pageSize;
    m_pagePos = position + (ULONGLONG)m_pageSize;
    LoadPage(position, 1);
    m_record = m_recordsInPage > 0 ? 0 : DB_NO_RECORD;
    if (m_recordsInPage > 0)
        m_markedRow = m_rowIndex;
    return 1;
}

int CSqlServerExtractor::LoadNextListedPage()
{
    m_pageFirstRecord += (ULONGLONG)std::max(m_recordsInPage, 0);
    DWORD left = m_pageNumber;
    DWORD next = 0;
    if (m_readMode == 1) {
        if (m_pageCounter + 1 >= m_dataPages.GetCount()) {
            m_status = DB_STATUS_PAGE_UNREAD;
            return 0;
        }
        next = m_dataPages.GetValue(m_pageCounter + 1);
    } else if (m_readMode == 2) {
        next = m_chainNext;
        // The end of the chain, or a page met before: the read ends.
        if (next == 0 || !AddOnce(m_visitedPages, next)) {
            m_status = DB_STATUS_PAGE_UNREAD;
            return 0;
        }
    } else {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    m_recordsInPage = 0;
    int loaded = LoadPage((ULONGLONG)next * (ULONGLONG)m_pageSize, 1);
    m_pagePos += (ULONGLONG)m_pageSize;
    if (m_readMode == 2 && (m_pageNumber != next || m_previousPage != left)) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    ++m_pageCounter;
    m_status = DB_STATUS_NONE;
    return loaded;
}

int CSqlServerExtractor::MoveNextListed()
{
    ULONGLONG next = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    if (m_record != DB_NO_RECORD && NextRecordRow()) {
        m_record = next;
        return 1;
    }
    // Each listed page is tried once; a chain ends at a page met before.
    for (;;) {
        if (LoadNextListedPage() && m_recordsInPage > 0) {
            m_markedRow = m_rowIndex;
            m_record = next;
            return 1;
        }
        if (m_status != DB_STATUS_NONE)
            return 0;
    }
}
