/*
 * Reads Sybase data pages, catalogue page chains and large-object chains from a volume. A page is
 * tested by its header and copied, then its fields and column places are taken; its valid row
 * offsets are collected, and a row is decoded into a start and length per column, which the column
 * cursor steps through. The engine version chooses between two row layouts and has to be set
 * before a page is attached, because the row offset table and the decoding depend on it. The
 * catalogue walk and the large-object reader follow page links and stop at a page already visited.
 */
#include "database/sybase/SybaseExtractor.h"

#include "core/DiskVolume.h"
#include "database/DbPageGeometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by precision - 1: precision 10 reads entry 9 and gives 6.
const BYTE kDecimalSizes[17] = {2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 9, 9};

// Shared by the whole process and copied by InitSybase, so a change reaches extractors built
// later, not existing ones.
ULONGLONG g_baseOffset = 0;

} // namespace

int GetSybaseDecimalSize(int precision)
{
    if (precision <= 0)
        return 0;
    if (precision > 17)
        return 9;
    return kDecimalSizes[precision - 1];
}

bool IsSybaseTextType(int typeCode)
{
    // Not the same set as the variable types: 1, 4 and 32 are text of fixed size, while 3, 33 and
    // 39 are in both.
    return typeCode == 1 || typeCode == 3 || typeCode == 4 || typeCode == 32 || typeCode == 33 || typeCode == 39;
}

bool IsSybaseVariableType(int typeCode)
{
    return typeCode == 3 || (typeCode >= 33 && typeCode <= 39);
}

void SetSybaseBaseOffset(ULONGLONG offset)
{
    g_baseOffset = offset;
}

ULONGLONG GetSybaseBaseOffset()
{
    return g_baseOffset;
}

CSybaseExtractor::CSybaseExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns,
                                   int columnCount, int requiredColumns, int byteOrder, int pageSize,
                                   const char* lineBreak)
    : CDbSlottedPageExtractor(volume, tableName, columns, columnCount, requiredColumns, pageSize, lineBreak)
{
    InitSybase(byteOrder);
}

CSybaseExtractor::CSybaseExtractor(CDiskVolume* volume, int byteOrder, int pageSize)
    : CDbSlottedPageExtractor(volume, pageSize)
{
    InitSybase(byteOrder);
}

CSybaseExtractor::~CSybaseExtractor() = default;

// Runs after the base constructor, since the buffers are sized from m_pageSize. Until
// SetEngineVersion is called the extractor has the older layout's row header of 2 bytes. A byte
// order other than 2 is taken as 1.
void CSybaseExtractor::InitSybase(int byteOrder)
{
    m_engineType = DB_ENGINE_SYBASE;
    m_byteOrder = byteOrder == 2 ? 2 : 1;
    m_rowHeader = 2;
    m_baseOffset = GetSybaseBaseOffset();
    m_page = m_pageBuffer.data();
    m_pageDataEnd = m_pageSize;
    // Its size is also the limit for CollectPageRows: 2048-byte pages give room for 682 rows.
    m_rowOffsets.assign((size_t)std::max((m_pageSize - 2) / 3, 1), 0);
    m_lobPage.assign((size_t)m_pageSize + 16, 0);
    m_scratch.assign((size_t)m_pageSize + 16, 0);
    m_writeText.assign((size_t)2 * m_pageSize + 16, 0);
    std::fill(std::begin(m_columnStart), std::end(m_columnStart), -1);
}

// The row header decides where derived fixed columns start, so a change takes effect with the next
// page prepared, not the current one.
CDbTableExtractor& CSybaseExtractor::SetEngineVersion(int version)
{
    m_engineVersion = version;
    m_rowHeader = IsSybaseNewLayout(version) ? 8 : 2;
    return *this;
}

WORD CSybaseExtractor::Word(const BYTE* p) const
{
    // Built byte by byte, so the pointer needs no alignment; OrderWord then applies the
    // extractor's byte order.
    return OrderWord((WORD)(p[0] | p[1] << 8));
}

DWORD CSybaseExtractor::Dword(const BYTE* p) const
{
    return OrderDword((DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24);
}

// ---- pages ----

bool CSybaseExtractor::HeaderPasses(const BYTE* page) const
{
    if (!page || m_pageSize < SYBASE_DEFAULT_PAGE_SIZE)
        return false;
    if ((Word(page + 28) & 1) == 0 || Word(page + 26) >= SYBASE_DATA_LIMIT || page[22] != 0 || page[23] != 0)
        return false;
    if (Word(page + 20) > SYBASE_MAX_ROWS)
        return false;
    int minimum = Word(page + 30);
    if (minimum < SYBASE_MIN_ROW_LENGTH || minimum > SYBASE_MAX_ROW_LENGTH)
        return false;
    // In the newer layout the last two bytes of the page repeat the low half of the value at 16:
    // 0x00012345 there needs 0x2345 at the end. This is also why the row offset table starts two
    // bytes earlier.
    if (IsSybaseNewLayout(m_engineVersion) && Word(page + m_pageSize - 2) != (Dword(page + 16) & 0xFFFF))
        return false;
    return true;
}

// On failure neither the outputs nor m_rowCount are touched. Any of the output pointers may be
// null.
int CSybaseExtractor::ParsePageHeader(const BYTE* page, int* objectId, BYTE* kind, DWORD* pageNumber,
                                      DWORD* nextPage, DWORD* previousPage)
{
    if (!HeaderPasses(page))
        return 0;
    m_rowCount = Word(page + 20);
    if (objectId)
        *objectId = (int)Dword(page + 12);
    if (kind)
        *kind = 0;
    if (pageNumber)
        *pageNumber = Dword(page);
    if (nextPage)
        *nextPage = Dword(page + 4);
    if (previousPage)
        *previousPage = Dword(page + 8);
    return 1;
}

// Works on m_page, so the page has to be copied in first. Sets layoutB for the decoder: positive
// for a byte offset, -k for the k-th variable column, 0 for no place.
void CSybaseExtractor::PreparePageLayout()
{
    const BYTE* p = m_page;
    m_pageNumber = Dword(p);
    m_nextPage = Dword(p + 4);
    m_previousPage = Dword(p + 8);
    m_objectId = (int)Dword(p + 12);
    m_status16 = Word(p + 28);
    m_fixedColumns = m_varColumns = 0;
    if (IsTextPage())
        return;
    m_rowCount = Word(p + 20);
    m_freeOffset = Word(p + 26);
    m_minRowLength = Word(p + 30);
    if (!m_columns || m_columnCount == 0)
        return;
    // The layout values are kept in the definition the extractor was given.
    CDbColumnDef* columns = const_cast<CDbColumnDef*>(m_columns);
    int count = std::min(m_columnCount, SYBASE_MAX_COLUMNS);
    short k = 0;
    // The minimum length leaves no room for fixed data, so fixed columns get no place and decode
    // as empty.
    if (m_minRowLength <= m_rowHeader) {
        for (int i = 0; i < count; ++i) {
            if (IsSybaseVariableType(columns[i].typeCode)) {
                columns[i].layoutB = --k;
                ++m_varColumns;
            } else {
                columns[i].layoutB = 0;
            }
        }
        return;
    }
    // A nonzero layoutA means the places came from a catalogue; they are counted and left as they
    // are.
    if (columns[0].layoutA != 0) {
        for (int i = 0; i < count; ++i) {
            if (columns[i].layoutB > 0)
                ++m_fixedColumns;
            else
                ++m_varColumns;
        }
        return;
    }
    // Places follow from the column order. With header 2 and minimum length 12, a 4-byte, a
    // variable and a 4-byte column get 2, -1 and 6; a further fixed one gets 10, and one starting
    // at 12 or later gets 0.
    int position = m_rowHeader;
    for (int i = 0; i < count; ++i) {
        if (IsSybaseVariableType(columns[i].typeCode)) {
            columns[i].layoutB = --k;
            ++m_varColumns;
        } else if (position < m_minRowLength) {
            columns[i].layoutB = (short)position;
            ++m_fixedColumns;
            position += std::max(GetColumnStorageSize(i), 0);
        } else {
            columns[i].layoutB = 0;
        }
    }
}

const BYTE* CSybaseExtractor::GetRowOffsetTable() const
{
    return m_page + m_pageSize - (IsSybaseNewLayout(m_engineVersion) ? 4 : 2);
}

int CSybaseExtractor::RowOffsetEntry(const BYTE* page, int i) const
{
    // The table grows down from the page end by 2 bytes a row. On a 2048-byte page the entry of
    // row 3 is at 2040 in the older layout and at 2038 in the newer.
    int at = m_pageSize - (IsSybaseNewLayout(m_engineVersion) ? 4 : 2) - 2 * i;
    if (at < SYBASE_PAGE_HEADER)
        return 0;
    return Word(page + at);
}

int CSybaseExtractor::TakenRowOffset(const BYTE* page, int i) const
{
    int offset = RowOffsetEntry(page, i);
    // An entry of 0 is an empty slot. The upper limit keeps the shortest possible row clear of the
    // offset entries: page 2048, row 3 and minimum 20 allow up to 2022. The page must be m_page,
    // because IsValidRow measures from there.
    if (offset == 0 || offset < SYBASE_PAGE_HEADER || offset > m_pageSize - 2 * i - m_minRowLength)
        return 0;
    return const_cast<CSybaseExtractor*>(this)->IsValidRow(page + offset) ? offset : 0;
}

// The test comes before the copy, so a rejected page leaves the attached one in place.
int CSybaseExtractor::AttachPage(const BYTE* page)
{
    if (!ParsePageHeader(page, nullptr, nullptr, nullptr, nullptr, nullptr))
        return 0;
    TakePageCopy(page);
    PreparePageLayout();
    return 1;
}

// ---- rows ----

int CSybaseExtractor::IsValidRow(const BYTE* row)
{
    if (!row || !m_page || row < m_page)
        return 0;
    int offset = (int)(row - m_page);
    int limit = std::min(m_pageSize, SYBASE_DATA_LIMIT);
    // The 2 extra bytes are room for the length word behind the fixed part.
    if (offset < SYBASE_PAGE_HEADER || offset + m_minRowLength + 2 > limit)
        return 0;
    int v = 0;
    if (IsSybaseNewLayout(m_engineVersion))
        v = offset + 6 <= m_pageSize ? Word(row + 4) : 0;
    else
        v = row[0];
    // A row without variable columns has no length word and is just the minimum length. With
    // minimum 12 and a nonzero count, the length is read at byte 12 of the row.
    int length = v ? Word(row + m_minRowLength) : m_minRowLength;
    return length >= m_minRowLength && length < SYBASE_DATA_LIMIT && offset + length <= m_pageSize ? 1 : 0;
}

int CSybaseExtractor::CountPageRows(const BYTE* page, int* rows, int* textPage, int* unused1, int* unused2,
                                    int* maxColumns)
{
    // Cleared first, so the outputs are 0 when the page is rejected.
    for (int* p : {rows, textPage, unused1, unused2, maxColumns})
        if (p)
            *p = 0;
    if (!AttachPage(page))
        return 0;
    // A text page succeeds with 0 rows, while a data page needs at least one valid row.
    if (IsTextPage()) {
        if (textPage)
            *textPage = 1;
        return 1;
    }
    int counted = 0;
    for (int i = 0; i < m_rowCount; ++i)
        if (TakenRowOffset(m_page, i))
            ++counted;
    if (rows)
        *rows = counted;
    return counted > 0 ? 1 : 0;
}

int CSybaseExtractor::CollectPageRows()
{
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    m_rowIndex = -1;
    if (IsTextPage())
        return 0;
    // Empty and invalid slots are skipped, so an index into m_rowOffsets is not the row's slot
    // number on the page.
    for (int i = 0; i < m_rowCount && m_rowsCollected < (int)m_rowOffsets.size(); ++i)
        if (int offset = TakenRowOffset(m_page, i))
            m_rowOffsets[(size_t)m_rowsCollected++] = (WORD)offset;
    m_recordsInPage = m_rowsCollected;
    return m_rowsCollected > 0 ? 1 : 0;
}

// Takes the row's start from m_rowOffset and leaves the first column's start there. When decoding
// fails, m_rowStart stays -1 and GetDecodedLength answers -1.
void CSybaseExtractor::DecodeRow()
{
    m_columnIndex = m_columnsDone = 0;
    m_columnsInRow = 0;
    m_varInRow = 0;
    m_rowStart = -1;
    m_rowLength = 0;
    if (m_rowIndex == -1 || m_rowOffset < SYBASE_PAGE_HEADER || m_rowOffset + 8 > m_pageSize)
        return;
    int row = m_rowOffset;
    if (!m_columns || m_columnCount == 0) {
        m_rowOffset = row + 2;
        return;
    }
    int count = std::min(m_columnCount, SYBASE_MAX_COLUMNS);
    // Columns the decoder does not place keep these values and so count as empty.
    for (int i = 0; i < count; ++i) {
        m_columnStart[i] = row;
        m_columnLength[i] = 0;
    }
    int v = IsSybaseNewLayout(m_engineVersion) ? Word(m_page + row + 4) : m_page[row];
    if (v > SYBASE_MAX_COLUMNS || !DecodeColumns(row, v)) {
        m_columnsInRow = 0;
        return;
    }
    m_rowStart = row;
    m_columnsInRow = count;
    m_rowOffset = m_columnStart[0];
}

namespace {
// Number of leading adjust entries not above k.
int AdjustCount(const std::vector<int>& entries, int k)
{
    // For entries 2, 3, 3 the count is 0 at k = 1, 1 at k = 2 and 3 at k = 3.
    int n = 0;
    while (n < (int)entries.size() && entries[(size_t)n] <= k)
        ++n;
    return n;
}
} // namespace

// False when the row's length or a fixed column does not fit. A bad variable column does not fail
// the row; it and the variable columns after it in the list stay empty.
bool CSybaseExtractor::DecodeColumns(int row, int v)
{
    const BYTE* r = m_page + row;
    bool newer = IsSybaseNewLayout(m_engineVersion);
    int length = m_minRowLength;
    if (v > 0) {
        if (row + m_minRowLength + 2 > m_pageSize)
            return false;
        length = Word(r + m_minRowLength);
        if (length < m_minRowLength || row + length >= SYBASE_DATA_LIMIT || row + length > m_pageSize)
            return false;
    }
    m_rowLength = length;
    m_varInRow = v;
    // Older rows: the offset bytes, the end byte and the adjust entries
    // before it, read backwards. Newer rows: 16-bit offsets after the data.
    int dataEnd = newer ? length - 2 * v : length;
    bool varOn = v > 0 && (newer ? dataEnd >= 0 : length >= v + 1);
    std::vector<int> adjust;
    if (varOn && !newer) {
        // An offset byte holds 8 bits; each adjust entry names the column from which 256 more is
        // added. With length 300 and v = 2 the offsets are at 299 and 298, the end byte at 297 and
        // the entries from 296 down. A byte above v ends them.
        for (int at = length - 2 - v; at >= 0 && (int)adjust.size() < v && r[at] <= v; --at)
            adjust.push_back(r[at]);
    }
    int count = std::min(m_columnCount, SYBASE_MAX_COLUMNS);
    bool catalog = m_columns[0].layoutA != 0;
    int running = 0;
    for (int i = 0; i < count; ++i) {
        int b = m_columns[i].layoutB;
        if (b > 0) {
            int size = GetColumnStorageSize(i);
            if (size < 0 || row + b + size > m_pageSize)
                return false;
            m_columnStart[i] = row + b;
            m_columnLength[i] = size;
            continue;
        }
        if (b == 0)
            continue;
        // Catalogue places name their entry, as the list order can differ from the row's;
        // otherwise variable columns are numbered as they come.
        int k = catalog ? -b : ++running;
        if (!varOn || k < 1 || k > v) {
            varOn = false;
            continue;
        }
        int start, end;
        if (newer) {
            // With length 40 and v = 2 the data ends at 36, and the offsets of columns 1 and 2 are
            // at 38 and 36. A word of 0x2030 is an empty value at 48.
            start = Word(r + length - 2 * k);
            // Top bits 001: an empty value at the low 13 bits.
            if ((start & 0xE000) == 0x2000)
                end = start = start & 0x1FFF;
            else
                end = k < v ? (Word(r + length - 2 * (k + 1)) & 0x1FFF) : dataEnd;
        } else {
            // A byte of 4 with one adjust entry not above k means offset 260. For the last column,
            // k + 1 is above v, so the end takes every entry.
            start = r[length - k] + 256 * AdjustCount(adjust, k);
            end = (k < v ? r[length - k - 1] : r[length - 1 - v]) + 256 * AdjustCount(adjust, k + 1);
        }
        if (end < start || end > dataEnd) {
            varOn = false;
            continue;
        }
        m_columnStart[i] = row + start;
        m_columnLength[i] = end - start;
    }
    return true;
}

int CSybaseExtractor::GetDecodedLength(int column) const
{
    if (m_rowStart < 0 || column < 0 || column >= m_columnsInRow || column >= SYBASE_MAX_COLUMNS)
        return -1;
    return m_columnLength[column];
}

int CSybaseExtractor::IsColumnNull(int column)
{
    // An empty value and a column that was not decoded both count as null.
    return GetDecodedLength(column) <= 0 ? 1 : 0;
}

void CSybaseExtractor::ClearLoadedPageState()
{
    m_rowStart = -1;
    // A page that passed the header test has bit 0 of its status set, so 0 after LoadPage tells
    // the walk that loading failed.
    m_status16 = 0;
}

void CSybaseExtractor::PrepareLoadedPage()
{
    PreparePageLayout();
}

int CSybaseExtractor::FirstRowSearchStart() const
{
    return std::max(m_rowOffset, SYBASE_PAGE_HEADER);
}

bool CSybaseExtractor::ReservesTextEnd(int type) const
{
    return IsSybaseTextType(type);
}

int CSybaseExtractor::DecimalStorageSize(int precision) const
{
    return GetSybaseDecimalSize(precision);
}

int CSybaseExtractor::NextColumn(int)
{
    if (m_columnIndex >= m_columnsInRow)
        return 0;
    // Stepping off the last column still succeeds; 0 means there was no column to leave, or the
    // next one runs past the page.
    if (m_columnIndex == m_columnsInRow - 1) {
        EndColumns();
        return 1;
    }
    int next = m_columnIndex + 1;
    m_rowOffset = m_columnStart[next];
    m_columnIndex = next;
    ++m_columnsDone;
    if (m_columnLength[next] + m_rowOffset > m_pageSize) {
        EndColumns();
        return 0;
    }
    return 1;
}

// ---- the catalogue walk ----

int CSybaseExtractor::OpenCatalogPage(DWORD pageNumber, ULONGLONG baseOffset)
{
    if (!OpenWholeVolume())
        return 0;
    m_walkObjectId = 0;
    m_walkNext = pageNumber + 1;
    m_walkBase = baseOffset;
    m_walkVisited.SetSize(0);
    m_pageFirstRecord = 0;
    // Page 24 of 2048 bytes with base 512 is at 49664.
    ULONGLONG position = (ULONGLONG)pageNumber * (ULONGLONG)m_pageSize + baseOffset;
    LoadPage(position, 1);
    if (m_status16 == 0 || IsTextPage() || m_pageNumber != pageNumber)
        return 0;
    m_walkObjectId = m_objectId;
    m_walkVisited.Insert(pageNumber);
    // A first page without rows: the chain's first page that has some.
    while (m_rowIndex < 0)
        if (!NextCatalogPage())
            return 0;
    // Rows are numbered across the chain, and m_pageFirstRecord is the number of the page's first
    // row.
    m_record = m_pageFirstRecord;
    m_markedRow = m_rowIndex;
    return 1;
}

int CSybaseExtractor::NextCatalogPage()
{
    m_pageFirstRecord += (ULONGLONG)std::max(m_recordsInPage, 0);
    DWORD left = m_pageNumber, next = m_nextPage;
    if (next == 0 || m_walkVisited.Contains(next))
        return 0;
    ULONGLONG position = (ULONGLONG)next * (ULONGLONG)m_pageSize + m_walkBase;
    if (position + (ULONGLONG)m_pageSize > m_objectSize)
        return 0;
    // Visited pages end the walk: at most every page of the volume once.
    if (m_walkVisited.Insert(next) < 0)
        return 0;
    // Cleared so that a failed load does not leave the old page's rows to be counted again.
    m_recordsInPage = 0;
    LoadPage(position, 1);
    ++m_pageCounter;
    // The link must hold both ways: going from page 5 to 7 needs a page that calls itself 7, names
    // 5 as previous and has the walk's object id.
    if (m_status16 == 0 || IsTextPage() || m_pageNumber != next || m_previousPage != left ||
        m_objectId != m_walkObjectId) {
        m_rowIndex = -1;
        m_rowsCollected = m_recordsInPage = 0;
        // Makes a further call stop at once.
        m_nextPage = 0;
        return 0;
    }
    return 1;
}

int CSybaseExtractor::NextCatalogRecord()
{
    if (NextPageRow()) {
        m_record = m_record == DB_NO_RECORD ? 0 : m_record + 1;
        return 1;
    }
    // Pages without rows are passed over; the visited set makes the loop end.
    for (;;) {
        if (!NextCatalogPage())
            return 0;
        if (m_rowIndex >= 0) {
            m_record = m_record == DB_NO_RECORD ? 0 : m_record + 1;
            return 1;
        }
    }
}

// ---- large objects ----

bool CSybaseExtractor::ReadTextPage(DWORD pageNumber, BYTE* page)
{
    if (!m_volume)
        return false;
    WORD sectorSize = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    ULONGLONG position = (ULONGLONG)pageNumber * (ULONGLONG)m_pageSize + m_baseOffset;
    ULONGLONG total = m_volume->GetTotalSectors() * sectorSize;
    if (position + (ULONGLONG)m_pageSize > total)
        return false;
    ULONGLONG first = position / sectorSize;
    int skip = (int)(position % sectorSize);
    // Reads the whole sectors the page touches. With 4096-byte sectors, a 2048-byte page at 7680
    // starts in sector 1 at byte 3584 and needs 2.
    int count = (skip + m_pageSize + sectorSize - 1) / sectorSize;
    std::vector<BYTE> sectors((size_t)count * sectorSize);
    if (ReadVolumeSectors(sectors.data(), first, count) != count)
        return false;
    std::memcpy(page, sectors.data() + skip, (size_t)m_pageSize);
    return true;
}

int CSybaseExtractor::OpenLargeObject(int typeCode)
{
    m_lobType = typeCode;
    m_lobPages = 0;
    m_lobBytes = 0;
    m_lobVisited.SetSize(0);
    m_lobEnded = true;
    m_lobNext = 0;
    int column = m_columnIndex;
    int length = GetDecodedLength(column);
    // The row holds the number of the value's first page. A shorter value, or a number of 0, means
    // no object, but the cursor moves on all the same.
    if (length >= 4)
        m_lobNext = Dword(m_page + m_columnStart[column]);
    // The cursor moves on past the value's page pointer.
    NextColumn(column);
    if (m_lobNext == 0)
        return 0;
    m_lobEnded = false;
    return 1;
}

// Gives one page's bytes a call, so the buffer needs room for a page. A result of 0 is the end or
// a failure; a length of 0 with result 1 is an empty page inside the chain.
int CSybaseExtractor::ReadLargeObject(BYTE* buffer, unsigned* length)
{
    if (length)
        *length = 0;
    if (m_lobEnded || m_lobNext == 0 || !buffer || m_lobVisited.Contains(m_lobNext)) {
        m_lobEnded = true;
        return 0;
    }
    if (m_lobVisited.Insert(m_lobNext) < 0 || !ReadTextPage(m_lobNext, m_lobPage.data())) {
        m_lobEnded = true;
        return 0;
    }
    const BYTE* p = m_lobPage.data();
    // On a text page these two fields bound the data: 32 and 1832 give 1800 bytes. On a data page
    // they are the row count and the free offset.
    int start = Word(p + 20), end = Word(p + 26);
    DWORD next = Dword(p + 4);
    if (end < start || end > m_pageSize || (next != 0 && (Word(p + 28) & SYBASE_TEXT_PAGE) == 0)) {
        m_lobEnded = true;
        return 0;
    }
    int n = end - start;
    std::memcpy(buffer, p + start, (size_t)n);
    ++m_lobPages;
    m_lobBytes += (ULONGLONG)n;
    m_lobNext = next;
    if (next == 0)
        m_lobEnded = true;
    if (length)
        *length = (unsigned)n;
    return 1;
}

// Frees the visited set; the page and byte counts stay readable.
int CSybaseExtractor::CloseLargeObject()
{
    m_lobVisited.SetSize(0);
    return 1;
}
