// Page maps of a table in the database file set: runs of pages per file
// from its IAM pages (single pages and extent bitmaps) or from its index
// tree, then the mapped read: pages indexed on demand, records found through
// the pages' row counts. A map built from the medium is checked against the
// pages the files hold before it is used.
#include "database/DbFileSet.h"
#include "database/sqlserver/SqlServerExtractor.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Put together byte by byte, low byte first, so p may sit at any offset in a page buffer.
WORD Get16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// Bit j of a bitmap byte stands for extent j of its group of eight, counted from the lowest bit.
const BYTE kExtentMasks[8] = {1, 2, 4, 8, 16, 32, 64, 128};

bool IsExtentBitSet(BYTE b, int j)
{
    return (b & kExtentMasks[j]) != 0;
}

// IAM chains and index trees of real tables are far shorter.
const int kMaxIamPages = 65536;
// Ends a branch of index pages that leads back to itself, since CollectTreePages64 keeps no list
// of pages already met.
const int kMaxTreeDepth = 32;

// Resets the total, the last key and the next start along with the list, so runs added later do
// not build on the dropped map.
void ClearRuns(CKeyedRunList& runs)
{
    runs.SetSize(0);
    runs.m_total = 0;
    runs.m_lastKey = 0;
    runs.m_nextStart = 0;
}

} // namespace

// Callers tell two failures apart by m_status. It is DB_STATUS_PAGE_UNREAD when the file set
// cannot give the page, and DB_STATUS_NONE when the page was read but its first byte is not 1 or
// the number at byte 32 is not the one asked for. CollectTreePages64 skips a child of the second
// kind and stops its loop at one of the first.
int CSqlServerExtractor::ReadFilePage(int fileNo, DWORD pageNumber, BYTE* buffer)
{
    if (!CDbTableExtractor::ReadFilePage(fileNo, pageNumber, buffer)) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    m_status = DB_STATUS_NONE;
    if (buffer[0] != 1 || Get32(buffer + 32) != pageNumber)
        return 0;
    RepairTornPageBits(buffer, m_pageSize);
    return 1;
}

// An address holds the file number in the high 32 bits and the page number in the low 32: 5 | 1 <<
// 32 is page 5 of file 1.
int CSqlServerExtractor::ReadFilePage64(ULONGLONG pageAddress, BYTE* buffer)
{
    return ReadFilePage((int)(pageAddress >> 32), (DWORD)pageAddress, buffer);
}

// Reads through the base class, so neither the page's own number is checked nor its torn bits
// repaired; just the first byte must be 1. The result is zeroed first, so a failed call leaves 0
// in it.
int CSqlServerExtractor::ReadPageObjectId64(ULONGLONG pageAddress, int* objectId)
{
    if (objectId)
        *objectId = 0;
    if ((DWORD)pageAddress == 0)
        return 0;
    std::vector<BYTE> page((size_t)m_pageSize);
    if (!CDbTableExtractor::ReadFilePage((int)(pageAddress >> 32), (DWORD)pageAddress, page.data()) || page[0] != 1)
        return 0;
    if (objectId)
        *objectId = (int)Get32(page.data() + 24);
    return 1;
}

// Follows the chain in a loop; depth is merely the level it starts from. A first page that fails a
// check gives 0, while a bad later page ends the walk with 1 and keeps the runs gathered so far.
// Runs are added to m_runs without clearing it, and an address of 0 succeeds with no runs. The
// runs are not compared with the file sizes here; MapPage does that afterwards.
int CSqlServerExtractor::CollectIamPages(CDbTableDef* definition, ULONGLONG address, int depth)
{
    if (!definition || depth >= kMaxIamPages)
        return 0;
    std::vector<BYTE> page((size_t)m_pageSize + 16);
    if (depth == 0)
        std::fill(std::begin(definition->singlePages), std::end(definition->singlePages), 0);
    for (int level = depth; address != 0 && level < kMaxIamPages; ++level) {
        if (!ReadFilePage64(address, page.data()))
            return level == depth ? 0 : 1;
        const BYTE* p = page.data();
        int objectId = definition->objectId2 ? definition->objectId2 : definition->objectId;
        // The page must be of type 10, with 90 fixed bytes per row, two slots and the table's
        // object id. A link that leads to a page reused by another object therefore adds nothing.
        if (p[1] != 10 || Get16(p + 14) != 90 || Get16(p + 22) != 2 || (int)Get32(p + 24) != objectId)
            return level == depth ? 0 : 1;
        int header = GetSlotRowOffset(p, 0);
        // The header row is 94 bytes long, the 90 fixed bytes and 4 more. Checking that it fits
        // the page covers the reads up to header + 94 below.
        if (header == 0 || header + 94 > m_pageSize || Get16(p + header) != 0 || Get16(p + header + 2) != 94)
            return level == depth ? 0 : 1;
        DWORD intervalStart = Get32(p + header + 40);
        ULONGLONG file = p[header + 44];
        if (level == 0) {
            m_mappedPages = 0;
            // The page count of the definition limits how many single pages are taken, clamped to
            // the 8 entries the row and singlePages have room for.
            int wanted = std::min(8, std::max(definition->engineValue9, 0));
            for (int i = 0; i < wanted; ++i) {
                const BYTE* e = p + header + 46 + 6 * i;
                // A zero entry ends the list if the first two bytes of the following entry are
                // zero too. The last entry has no follower: it starts at 46 + 6 * 7 = 88 and ends
                // with the row at 94, so i == 7 must be tested before reading on.
                if (Get32(e) == 0 && Get16(e + 4) == 0 && (i == 7 || Get16(e + 6) == 0))
                    break;
                definition->singlePages[i] = (int)Get32(e);
                m_runs.AddRun(Get16(e + 4), Get32(e), 1);
                ++m_mappedPages;
            }
        }
        int map = GetSlotRowOffset(p, 1);
        if (map == 0 || map + 4 > m_pageSize)
            return level == depth ? 0 : 1;
        // The row's length field counts its own 4 leading bytes, so a row of 12 bytes holds 8
        // bitmap bytes.
        int bytes = (int)Get16(p + map + 2) - 4;
        if (bytes < 0 || map + 4 + bytes > m_pageSize)
            return level == depth ? 0 : 1;
        for (int i = 0; i < bytes; ++i) {
            BYTE b = p[map + 4 + i];
            // One bitmap byte covers 8 extents of 8 pages. With an interval start of 64, bit 1 of
            // byte 5 gives page 64 + 5 * 64 + 8 = 392.
            ULONGLONG group = (ULONGLONG)intervalStart + 64ull * (ULONGLONG)i;
            if (b == 0)
                continue;
            // A full byte is one run of 64 pages, which saves eight separate calls and gives the
            // same pages.
            if (b == 0xFF) {
                m_runs.AddRun(file, group, 64);
                m_mappedPages += 64;
                continue;
            }
            for (int j = 0; j < 8; ++j)
                if (IsExtentBitSet(b, j)) {
                    m_runs.AddRun(file, group + 8ull * (ULONGLONG)j, 8);
                    m_mappedPages += 8;
                }
        }
        // The next IAM page of the chain.
        address = (ULONGLONG)Get32(p + 16) | (ULONGLONG)Get16(p + 20) << 32;
    }
    return 1;
}

// Adds the data pages below address in the order of the index rows. A page that parses as a data
// page ends its branch and is added if it carries the address it was reached by; other pages must
// parse as index pages. Page 0, too great a depth and unusable pages count as success with nothing
// added; 0 is returned just when the page itself cannot be had.
int CSqlServerExtractor::CollectTreePages64(ULONGLONG address, CKeyedRunList& runs, int depth)
{
    if ((DWORD)address == 0)
        return 1;
    if (depth >= kMaxTreeDepth)
        return 1;
    std::vector<BYTE> page((size_t)m_pageSize + 16);
    if (!ReadFilePage64(address, page.data()))
        return 0;
    ULONGLONG own = 0;
    if (ParsePageHeader64(page.data(), nullptr, nullptr, &own, nullptr, nullptr)) {
        if (own == address) {
            runs.AddRun(own >> 32, (DWORD)own, 1);
            ++m_mappedPages;
        }
        return 1;
    }
    if (!ParseIndexPageHeader64(page.data(), nullptr, nullptr, nullptr, nullptr, nullptr))
        return 1;
    int slots = Get16(page.data() + 22);
    int fixed = Get16(page.data() + 14);
    // Below 7 bytes there is no room for the leading byte and a six-byte page pointer.
    if (fixed < 7)
        return 1;
    // The pointer, four bytes of page and two of file, fills the end of the fixed part: 7 fixed
    // bytes put it at offset 1.
    int pointer = fixed - 6;
    // For index kind 2 the fixed length tells the level. With a key length of 20, rows of 20 bytes
    // have the pointer at 12 with two more bytes behind it, rows of 18 have it at 12 as their end,
    // and other lengths are not followed.
    if (m_indexKind == 2) {
        if (fixed == m_keyLength && fixed >= 9)
            pointer = fixed - 8;
        else if (fixed != m_keyLength - 2)
            return 1;
    }
    for (int i = 0; i < slots; ++i) {
        int at = GetSlotRowOffset(page.data(), i);
        if (at == 0 || at + pointer + 6 > m_pageSize || !IsIndexRow(page.data() + at))
            continue;
        ULONGLONG child = MakeSqlServerPageAddress(page.data() + at + pointer);
        if (!CollectTreePages64(child, runs, depth + 1) && m_status != DB_STATUS_NONE)
            break;
    }
    return 1;
}

// An existing map is kept, so ClearPageMap must come first to build another. A root page number of
// 0 gives an empty map and still succeeds.
int CSqlServerExtractor::BuildTreePageMap(CDbTableDef* definition)
{
    if (m_mapMade)
        return 1;
    if (!definition)
        return 0;
    m_mappedPages = 0;
    // Going through DWORD keeps a set top bit of the page number from spreading into the file
    // half.
    ULONGLONG root = (ULONGLONG)(DWORD)definition->engineValue3 | (ULONGLONG)(DWORD)definition->engineValue4 << 32;
    if (!CollectTreePages64(root, m_runs))
        return 0;
    m_mapMade = true;
    return PageMapFitsFiles() ? 1 : 0;
}

// File numbers in runs count from 1, GetFilePageCount takes them from 0. A run may end exactly at
// the file's last page, and an empty map fits.
bool CSqlServerExtractor::PageMapFitsFiles()
{
    for (int i = 0; i < m_runs.GetCount(); ++i) {
        KeyedRunEntry r = m_runs.GetRun(i);
        ULONGLONG pages = GetFilePageCount((int)r.key - 1);
        if (r.key == 0 || r.length == 0 || r.start + r.length > pages)
            return false;
    }
    return true;
}

// Forgets the cached run but keeps m_runs and m_mapMade; a map of an earlier table has to be
// dropped with ClearPageMap. An object id of 0 turns off the object checks in LoadMappedPage and
// IndexNextMappedPage.
void CSqlServerExtractor::SetMappedTable(int objectId, CDbTableDef* definition)
{
    m_tableDef = definition;
    if (definition)
        SetColumns(definition->GetColumns(), definition->GetColumnCount(), 1);
    m_mappedObjectId = objectId;
    m_objectIdFilter = (DWORD)objectId;
    m_cachedRun = -1;
}

int CSqlServerExtractor::OpenMapped(int objectId, CDbTableDef* definition)
{
    m_mapComplete = 0;
    SetMappedTable(objectId, definition);
    m_readMode = 1;
    return StartMappedRead() ? 1 : 0;
}

ULONGLONG CSqlServerExtractor::GetMappedPageCount()
{
    ULONGLONG n = 0;
    for (int i = 0; i < m_runs.GetCount(); ++i)
        n += m_runs.GetRun(i).length;
    return n;
}

void CSqlServerExtractor::ClearPageMap()
{
    m_mappedPages = 0;
    m_mapPagesIndexed = 0;
    m_mapMade = false;
    ClearRuns(m_runs);
    m_cachedRun = -1;
}

// Turns a zero-based position in the map into a file and page. With the runs (9, 1), (64, 8) and
// (80, 8), position 12 lies 3 into the third run, which starts at position 9, and gives page 83.
int CSqlServerExtractor::MapPage(ULONGLONG index, int* file, int* page)
{
    if (!m_mapMade && m_runs.GetCount() == 0) {
        if (!m_tableDef || !CollectIamPages(m_tableDef, m_tableDef->catalogPage, 0))
            return 0;
        m_mapMade = true;
        // A map from the medium must stay inside the files.
        if (!PageMapFitsFiles()) {
            // m_mapMade stays true with no runs left, so later calls fail at once instead of
            // reading the chain again.
            ClearRuns(m_runs);
            return 0;
        }
    }
    int run = 0;
    ULONGLONG first = 0;
    if (m_cachedRun >= 0 && index >= m_cachedFirstIndex) {
        KeyedRunEntry r = m_runs.GetRun(m_cachedRun);
        if (index < m_cachedFirstIndex + r.length) {
            *file = (int)r.key;
            *page = (int)(r.start + (index - m_cachedFirstIndex));
            return 1;
        }
        // A position past the cached run searches on from there; one before it starts again at run
        // 0.
        run = m_cachedRun;
        first = m_cachedFirstIndex;
    }
    for (; run < m_runs.GetCount(); ++run) {
        KeyedRunEntry r = m_runs.GetRun(run);
        if (index < first + r.length) {
            m_cachedRun = run;
            m_cachedFirstIndex = first;
            *file = (int)r.key;
            *page = (int)(r.start + (index - first));
            return 1;
        }
        first += r.length;
    }
    return 0;
}

// A result of 0 with DB_STATUS_PAGE_UNREAD means the page could not be used at all. With
// DB_STATUS_NONE it is a page of another object or one without usable rows, and MoveNextMapped
// goes on to the next.
int CSqlServerExtractor::LoadMappedPage(int file, int page, int)
{
    m_rowIndex = -1;
    m_rowOffset = 0;
    m_rowsCollected = m_recordsInPage = 0;
    m_page = m_pageBuffer.data();
    m_pageDataEnd = m_pageSize;
    m_cachedFile = -1;
    m_fileIndex = file;
    if (!ReadFilePage(file, (DWORD)page, m_pageBuffer.data())) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    m_status = DB_STATUS_NONE;
    int objectId = 0;
    if (!ParsePageHeader64(m_page, &objectId, nullptr, nullptr, nullptr, nullptr))
        return 0;
    // Only the table's pages hold its records, as indexing counted them.
    if (m_mappedObjectId && objectId != m_mappedObjectId)
        return 0;
    // The read repaired the torn bits already.
    InitPageLayout(false);
    if (!CollectPageRows())
        return 0;
    return NextPageRow();
}

// Tries the cheapest step first: the next row of the loaded page, then the following page, then a
// search by row counts. Records beyond the known count make IndexUntilRecord run before that.
int CSqlServerExtractor::MoveNextMapped()
{
    ULONGLONG next = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    if (next >= m_recordCount && (m_mapComplete || !IndexUntilRecord(next)))
        return 0;
    if (IsInLoadedPage(next) && m_record != DB_NO_RECORD && NextRecordRow()) {
        m_record = next;
        return 1;
    }
    // The next record on a later page: the pages after the loaded one.
    if (!(m_recordsInPage > 0 && next == m_pageFirstRecord + (ULONGLONG)m_recordsInPage)) {
        int index = 0;
        ULONGLONG first = 0;
        DWORD rows = 0;
        if (!FindPageOfRecord(next, &index, &first, &rows))
            return 0;
        m_pageCounter = index;
        m_pageFirstRecord = first;
        m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    }
    // The number of counted pages bounds the loop, so pages without rows cannot keep it going for
    // ever.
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

// Handles one mapped page per call. A page it takes from the map adds one row count, 0 if
// unreadable or of another object, so the position in the counts stays equal to the position in
// the map.
int CSqlServerExtractor::IndexNextMappedPage(int* percent)
{
    int file = 0, page = 0;
    if (!MapPage(m_mapPagesIndexed, &file, &page)) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    ++m_mapPagesIndexed;
    ULONGLONG mapped = GetMappedPageCount();
    // A second extractor parses the pages being counted, so the header and row state of the page
    // loaded here is left alone. It is made once and kept.
    if (!m_indexProbe)
        m_indexProbe = std::make_unique<CSqlServerExtractor>(m_volume, 1, m_pageSize);
    BYTE* buffer = m_valueBuffer.data();
    int objectId = 0;
    if (!CDbTableExtractor::ReadFilePage(file, (DWORD)page, buffer) ||
        !m_indexProbe->ParsePageHeader(buffer, &objectId, nullptr, nullptr, nullptr, nullptr) ||
        (m_mappedObjectId && objectId != m_mappedObjectId)) {
        AddPageRowCount(0);
        return 1;
    }
    m_status = DB_STATUS_NONE;
    int rows = 0;
    if (!m_indexProbe->CountPageRows(buffer, &rows, nullptr, nullptr, nullptr, nullptr))
        rows = 0;
    // The counts are WORDs, so a larger number is capped instead of wrapping round to a small one.
    AddPageRowCount((WORD)std::min(rows, 0xFFFF));
    if (m_mapPagesIndexed < mapped) {
        if (percent)
            *percent = (int)(m_mapPagesIndexed * 100 / mapped);
    } else {
        if (percent)
            *percent = 100;
        m_mapComplete = 1;
    }
    return 1;
}
