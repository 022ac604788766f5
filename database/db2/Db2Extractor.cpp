/*
 * Decodes DB2 data pages in one page buffer and keeps a cursor that moves from page to row to
 * column. LoadPage or AttachPage fills the buffer, checks the header and restores the sector
 * marks; then CollectPageRows notes the row offsets, NextPageRow picks a row, and BeginColumns and
 * NextColumn step through its columns. They share m_rowOffset, so it is set again from
 * m_rowOffsets whenever a row is restarted. Row offsets count from byte 68 of the page, not from
 * its start. File-scan mode drives the same LoadPage, page after page, until the status reports an
 * unread page.
 */
#include "database/db2/Db2Extractor.h"

#include "database/DbPageGeometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const int kHeaderBytes = 52;
// Both signatures are compared after reading the bytes low byte first: bytes 30 00 mean order 1,
// bytes 00 30 mean order 2.
const WORD kSignatureLittle = 0x0030;
const WORD kSignatureBig = 0x3000;
const int kSectorBytes = 512;
const int kMarkedSpan = 16384;

WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// The mask leaves out the three bits of the page size code: 0x1FD0 passes, and its 0x1000 then
// stands for 8192 bytes.
bool FormatWordPasses(WORD word)
{
    return (word & 0x8FFF) == 0x0FD0;
}

// The order the signature gives; 0 for neither.
int OrderOfSignature(const BYTE* page)
{
    WORD w = Le16(page);
    return w == kSignatureLittle ? 1 : w == kSignatureBig ? 2 : 0;
}

} // namespace

int Db2PageSizeFromCode(WORD formatWord)
{
    switch (formatWord & 0x7000) {
    case 0x0000:
        return 4096;
    case 0x1000:
        return 8192;
    case 0x3000:
        return 16384;
    case 0x7000:
        return 32768;
    default:
        return 0;
    }
}

// The marks are added to the bytes, so a page must go through here only once; a second pass would
// shift them again. The mark words are in the page's own byte order, which must be settled first.
void RestoreDb2SectorMarks(BYTE* page, int pageSize, int byteOrder)
{
    if (!page || pageSize < kHeaderBytes)
        return;
    int kind = page[23];
    // Kind 2 adds each bit as it is (0 or 1), kind 10 adds the bit less one (-1 or 0), and any
    // other kind leaves the page alone.
    int d = kind == 2 ? 0 : kind == 10 ? 1 : -1;
    if (d < 0)
        return;
    DWORD a = OrderDword(byteOrder, Le32(page + 36));
    // Kind 2 with no bit set has nothing to add, but a 32768-byte page still has its second mark
    // word to look at.
    if (kind == 2 && a == 0 && pageSize <= kMarkedSpan)
        return;
    int n = std::min(pageSize, kMarkedSpan) / kSectorBytes;
    // The bits run backwards from the last sector: on an 8192-byte page n is 16, so bit 0 adjusts
    // byte 7680 and bit 14 byte 512. Sector 0 is never adjusted, which is why the header can be
    // read before the marks are restored.
    for (int i = 1; i < n; ++i) {
        int bit = (int)((a >> ((i - 1) & 31)) & 1);
        page[kSectorBytes * (n - i)] = (BYTE)(page[kSectorBytes * (n - i)] + bit - d);
    }
    if (pageSize != 32768)
        return;
    DWORD b = OrderDword(byteOrder, Le32(page + 40));
    if (kind == 2 && b == 0)
        return;
    for (int i = 1; i <= 15; ++i) {
        int bit = (int)((b >> (i - 1)) & 1);
        page[kSectorBytes * (64 - i)] = (BYTE)(page[kSectorBytes * (64 - i)] + bit - d);
    }
}

CDb2Extractor::CDb2Extractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns,
                             int columnCount, int requiredColumns, int byteOrder, int pageSize,
                             const char* lineBreak)
    : CDbTableExtractor(volume, tableName, columns, columnCount, requiredColumns, pageSize, lineBreak)
{
    InitDb2(byteOrder);
}

CDb2Extractor::CDb2Extractor(CDiskVolume* volume, int byteOrder, int pageSize) : CDbTableExtractor(volume, pageSize)
{
    InitDb2(byteOrder);
}

// An order other than 1 or 2 becomes 0, which leaves the choice to the first page whose signature
// and format word pass.
void CDb2Extractor::InitDb2(int byteOrder)
{
    m_engineType = DB_ENGINE_DB2;
    m_byteOrder = byteOrder == 1 || byteOrder == 2 ? byteOrder : 0;
    m_page = m_pageBuffer.data();
    // Pages smaller than a header have no row area.
    m_pageDataEnd = std::max(m_pageSize - DB2_ROW_AREA, 0);
    // One entry for every ten bytes of row area: an 8192-byte page has 8124 such bytes and gets
    // 812 entries. LoadPage turns away a page whose slot count reaches this size.
    m_rowOffsets.assign((size_t)std::max(m_pageDataEnd / 10, 1), 0);
    m_readScratch.assign(DB2_VALUE_MAX + 1, 0);
    m_formatText.assign(2 * DB2_VALUE_MAX + 8, 0);
}

WORD CDb2Extractor::Word(const BYTE* p) const
{
    return OrderWord(Le16(p));
}

DWORD CDb2Extractor::Dword(const BYTE* p) const
{
    return OrderDword(Le32(p));
}

// ---- page header ----

int CDb2Extractor::CheckPageFormat(const BYTE* page, int* pageSizeFromHeader)
{
    if (pageSizeFromHeader)
        *pageSizeFromHeader = 0;
    if (!page || m_pageSize < kHeaderBytes)
        return 0;
    // An unknown order is taken from the signature and kept. Later pages need only a format word
    // that passes in that order.
    if (m_byteOrder == 0) {
        int order = OrderOfSignature(page);
        if (order == 0 || !FormatWordPasses(::OrderWord(order, Le16(page + 2))))
            return 0;
        m_byteOrder = order;
    } else if (!FormatWordPasses(Word(page + 2))) {
        return 0;
    }
    int size = Db2PageSizeFromCode(Word(page + 2));
    if (size == 0)
        return 0;
    if (pageSizeFromHeader)
        *pageSizeFromHeader = size;
    return 1;
}

// Writes the outputs only on success. Once the order is known, the page also needs one of the four
// size codes, because CheckPageFormat then does the test.
int CDb2Extractor::ParsePageHeader(const BYTE* page, int* key1, int* key2, int* key3, int* firstSlotWord)
{
    if (!page || m_pageSize < kHeaderBytes || page[22] != 0)
        return 0;
    if (m_byteOrder == 0) {
        // The first page only needs the signature and the format test.
        int order = OrderOfSignature(page);
        if (order == 0 || !FormatWordPasses(::OrderWord(order, Le16(page + 2))))
            return 0;
        m_byteOrder = order;
    } else if (!CheckPageFormat(page, nullptr)) {
        return 0;
    }
    if (key1)
        *key1 = (int)Dword(page + 24);
    if (key2)
        *key2 = (int)Dword(page + 32);
    if (key3)
        *key3 = (int)Word(page + 20);
    if (firstSlotWord)
        *firstSlotWord = (int)Dword(page + 16);
    return 1;
}

int CDb2Extractor::TakePageHeader()
{
    // Cleared first, so that a rejected page leaves WalkSlots no slots to walk.
    m_slotCount = 0;
    m_slotTableSize = 0;
    if (!CheckPageFormat(m_page, nullptr) || m_page[22] != 0)
        return 0;
    m_slotCount = Word(m_page + 48);
    m_slotTableSize = 2 * m_slotCount;
    m_firstSlotWord = Dword(m_page + 16);
    return 1;
}

int CDb2Extractor::AttachPage(const BYTE* page)
{
    if (!page || m_pageSize < kHeaderBytes)
        return 0;
    // Pages are decoded (and their sector marks restored) in the
    // extractor's own buffer.
    if (page != m_pageBuffer.data())
        std::memcpy(m_pageBuffer.data(), page, (size_t)m_pageSize);
    m_page = m_pageBuffer.data();
    if (!TakePageHeader())
        return 0;
    RestoreSectorMarks(m_pageBuffer.data());
    return 1;
}

// Returns 1 only when the page gives a row, with the first one current. A short read sets the
// unread status here; a rejected header or a page without rows just returns 0, and MoveNextInFile
// relies on that difference to go on to the next page.
int CDb2Extractor::LoadPage(ULONGLONG position, int)
{
    m_rowIndex = -1;
    m_rowOffset = 0;
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    m_page = m_pageBuffer.data();
    if (m_pageSize < kHeaderBytes)
        return 0;
    if (ReadObjectBytes(m_pageBuffer.data(), position, m_pageSize) != m_pageSize) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    if (!TakePageHeader())
        return 0;
    if (m_slotCount >= (int)m_rowOffsets.size())
        return 0;
    // Must come before the slots are read: the table starts at byte 68 and can run past byte 512,
    // where a sector's first byte may need adjusting.
    RestoreSectorMarks(m_pageBuffer.data());
    CollectPageRows();
    return NextPageRow();
}

// ---- slots and rows ----

bool CDb2Extractor::InRowArea(int offset, int length) const
{
    // Compares the length with the room left instead of adding it to the offset, so a huge length
    // cannot overflow the sum.
    return offset >= 0 && length >= 0 && offset <= m_pageDataEnd && length <= m_pageDataEnd - offset;
}

int CDb2Extractor::IsValidRow(const BYTE* row)
{
    if (!row || row < Area() || row + DB2_ROW_HEADER > Area() + m_pageDataEnd)
        return 0;
    return row[4] == 1 && row[1] <= 1 && row[5] <= 1 ? 1 : 0;
}

template <class Take> void CDb2Extractor::WalkSlots(Take take)
{
    // Only the entries that lie in the row area are slots.
    int count = std::min(m_slotCount, m_pageDataEnd / 2);
    for (int slot = m_firstSlotWord == 0 ? 4 : 0; slot < count; ++slot) {
        int offset = Word(Area() + 2 * slot);
        // Offsets inside the slot table cannot be rows: with 10 slots the table fills offsets 0 to
        // 19, so the first possible row is at 20.
        if (offset < m_slotTableSize || offset == 0xFFFF || offset == 0 || IsSlotExcluded(slot))
            continue;
        // An offset this close to the end stops the whole walk, whereas the entries above are
        // merely passed over.
        if (offset >= m_pageDataEnd - DB2_ROW_HEADER)
            break;
        if (IsValidRow(Area() + offset) && !take(offset))
            break;
    }
}

int CDb2Extractor::CollectPageRows()
{
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    m_rowIndex = -1;
    WalkSlots([&](int offset) {
        // AttachPage does not limit the slot count as LoadPage does, so the array's bound is
        // checked here.
        if (m_rowsCollected >= (int)m_rowOffsets.size())
            return false;
        m_rowOffsets[(size_t)m_rowsCollected++] = (WORD)offset;
        ++m_recordsInPage;
        return true;
    });
    return m_rowsCollected > 0 ? 1 : 0;
}

// Replaces the page in the buffer but leaves the collected row offsets as they were, so
// CollectPageRows must run before the new page's rows are walked. Only rows receives a count; the
// other outputs stay 0.
int CDb2Extractor::CountPageRows(const BYTE* page, int* rows, int* second, int* deleted, int* fourth,
                                 int* maxColumns)
{
    for (int* p : {rows, second, deleted, fourth, maxColumns})
        if (p)
            *p = 0;
    if (!AttachPage(page))
        return 0;
    int counted = 0;
    WalkSlots([&](int) {
        ++counted;
        return true;
    });
    if (rows)
        *rows = counted;
    return counted > 0 ? 1 : 0;
}

// On success m_rowOffset is left at the first column, 8 bytes past the row's start. Otherwise
// m_rowData stays -1, which BeginColumns and NextColumn test.
void CDb2Extractor::DecodeRow()
{
    m_columnIndex = m_columnsDone = 0;
    m_columnsInRow = 0;
    m_rowStart = m_rowData = -1;
    if (m_rowIndex == -1 || !InRowArea(m_rowOffset, DB2_ROW_HEADER))
        return;
    const BYTE* row = Area() + m_rowOffset;
    m_rowLength = Word(row + 2);
    m_fixedLength = Word(row + 6);
    // A row shorter than its fixed part has one of the two lengths adjusted: 40 with fixed 100
    // becomes 296, while 300 with fixed 356 (0x164) keeps its length and takes fixed 100.
    if (m_rowLength < m_fixedLength) {
        if (m_fixedLength < 256)
            m_rowLength += 256;
        else if (m_rowLength >= 256)
            m_fixedLength &= 0xFF;
    }
    m_rowStart = m_rowOffset;
    m_rowOffset += DB2_ROW_HEADER;
    if (m_rowOffset >= m_pageDataEnd) {
        m_rowStart = -1;
        return;
    }
    m_rowData = m_rowOffset;
    m_columnsInRow = m_columnCount;
}

// After the last row the index goes back to -1, so a further call would begin the page again.
int CDb2Extractor::NextPageRow()
{
    if (m_rowsCollected == 0 || m_rowIndex + 1 >= m_rowsCollected) {
        m_rowIndex = -1;
        return 0;
    }
    ++m_rowIndex;
    // Measuring moves m_rowOffset through the columns, hence the fresh offset and decode below.
    // Its result is not used: a row whose columns do not fit still becomes current.
    if (m_columns && m_columnCount > 0)
        MeasureRecordColumns(nullptr);
    else
        m_columnsInRow = 0;
    m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
    DecodeRow();
    return 1;
}

int CDb2Extractor::NextRecordRow()
{
    // The step without the page walk's column measure.
    if (!CDbTableExtractor::NextPageRow())
        return 0;
    m_markedRow = m_rowIndex;
    return 1;
}

// Tries every byte offset instead of following the slot table. DecodeRow leaves m_rowOffset past
// the header it found, so the next call goes on from there.
int CDb2Extractor::ScanNextRow()
{
    // Limits the page loads to about the number of pages in the object, so the loop ends even if
    // the position stops advancing.
    for (ULONGLONG guard = 0; guard <= m_objectSize / (ULONGLONG)std::max(m_pageSize, 1); ++guard) {
        for (; m_rowOffset >= 0 && m_rowOffset < m_pageDataEnd - 9; ++m_rowOffset) {
            if (IsValidRow(Area() + m_rowOffset)) {
                if (m_rowIndex < 0)
                    m_rowIndex = 0;
                DecodeRow();
                return 1;
            }
        }
        LoadNextPage();
        m_rowOffset = 0;
        if (IsAtEnd() || m_pagePos >= m_objectSize)
            return 0;
    }
    return 0;
}

int CDb2Extractor::FindFirstRow()
{
    for (int offset = std::max(m_rowOffset, 0); offset + DB2_ROW_HEADER <= m_pageDataEnd; ++offset) {
        if (IsValidRow(Area() + offset)) {
            // The offset and an index other than -1 must be in place first, as DecodeRow works
            // from both.
            m_rowOffset = offset;
            if (m_rowIndex < 0)
                m_rowIndex = 0;
            DecodeRow();
            return 1;
        }
    }
    std::printf("fatal error - cannot find the start of db2 data block(%d)\n", m_pageCounter);
    return 0;
}

int CDb2Extractor::FindNextRowByOffset(int slot)
{
    int count = std::min(m_slotCount, m_pageDataEnd / 2);
    if (slot < 0 || slot >= count)
        return -1;
    int own = Word(Area() + 2 * slot);
    int found = -1;
    for (int s = 0; s < count; ++s) {
        int offset = Word(Area() + 2 * s);
        // Keeps the last match in slot order, not the smallest offset. With offsets 900, 700 and
        // 500, slot 2 gives slot 1, and slot 0 gives -1.
        if (offset >= m_slotTableSize && offset != 0xFFFF && offset > own && offset < m_pageDataEnd)
            found = s;
    }
    return found;
}

// ---- column cursor ----

const CDbColumnDef* CDb2Extractor::Column(int column) const
{
    return m_columns && column >= 0 && column < m_columnCount ? &m_columns[column] : nullptr;
}

int CDb2Extractor::GetColumnStorageSize(int column)
{
    const CDbColumnDef* c = Column(column);
    if (!c)
        return 0;
    // Types of the width table take a null indicator; the others are their length.
    int type = c->typeCode;
    if (IsDb2StringType(type) || IsDb2FormattedType(type) || type == 27 || type == 28)
        return GetValueWidth(c) + (c->nullable ? 1 : 0);
    return std::max(c->length, 0);
}

int CDb2Extractor::GetCurrentColumnSize()
{
    // The last column gives 0 whatever its stored size, as no column follows it.
    if (m_columnIndex >= m_columnCount - 1)
        return 0;
    return GetColumnStorageSize(m_columnIndex);
}

int CDb2Extractor::BeginColumns()
{
    if (m_rowIndex == -1 || m_rowIndex >= m_rowsCollected)
        return 0;
    m_columnsDone = m_columnIndex = 0;
    m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
    DecodeRow();
    if (m_rowData < 0) {
        EndColumns();
        return 0;
    }
    return 1;
}

// The argument must be the column at the cursor, since its size moves the offset to the next one.
// Leaving the last column ends the walk and still returns 1.
int CDb2Extractor::NextColumn(int column)
{
    if (m_columnIndex >= m_columnsInRow)
        return 0;
    if (m_columnIndex == m_columnsInRow - 1) {
        EndColumns();
        return 1;
    }
    if (m_rowData < 0)
        return 0;
    m_rowOffset += GetColumnStorageSize(column);
    ++m_columnIndex;
    ++m_columnsDone;
    if (!CurrentColumnFits()) {
        EndColumns();
        return 0;
    }
    return 1;
}

int CDb2Extractor::CheckColumnValue(int)
{
    return m_rowData >= 0 && m_columnIndex < m_columnsInRow && CurrentColumnFits() ? 1 : 0;
}

// Walks the row from its first column and passes it if the required columns fit; the cursor is
// rewound afterwards.
int CDb2Extractor::MeasureRecordColumns(int* columns)
{
    if (m_rowsCollected == 0)
        return 0;
    m_columnsInRow = 0;
    if (!BeginColumns())
        return 0;
    bool ok = true;
    for (int i = 0; i < m_columnCount; ++i) {
        if (!CheckColumnValue(i)) {
            BeginColumns();
            ok = i >= m_requiredColumns;
            break;
        }
        if (!NextColumn(i)) {
            // Here column i itself did fit and only the next one failed, hence the -1: with 5
            // required columns, stopping after column 4 is enough.
            ok = i >= m_requiredColumns - 1;
            break;
        }
    }
    BeginColumns();
    if (ok && columns)
        *columns = m_columnsInRow;
    return ok ? 1 : 0;
}

// ---- file-scan mode ----

int CDb2Extractor::StartFileScan(int firstPage)
{
    if (firstPage < 0 || !OpenWholeVolume())
        return 0;
    m_filePage = 0;
    ClearRowState();
    LoadPage((ULONGLONG)firstPage * (ULONGLONG)m_pageSize, 1);
    m_filePage = firstPage + 1;
    if (m_recordsInPage > 0 && m_rowIndex >= 0)
        m_record = 0;
    return 1;
}

int CDb2Extractor::LoadNextFilePage()
{
    // Must precede LoadPage, which resets the old page's record count.
    m_pageFirstRecord += (ULONGLONG)std::max(m_recordsInPage, 0);
    ULONGLONG position = (ULONGLONG)m_filePage * (ULONGLONG)m_pageSize;
    if (position >= m_objectSize) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    int result = LoadPage(position, 1);
    // Advances after a failed load too, so that MoveNextInFile cannot try the same page forever.
    ++m_filePage;
    m_pagePos = position + (ULONGLONG)m_pageSize;
    ++m_pageCounter;
    return result;
}

int CDb2Extractor::MoveNextInFile()
{
    if (!m_object)
        return 0;
    if (!NextRecordRow()) {
        for (;;) {
            if (LoadNextFilePage())
                break;
            // Pages without rows are skipped; only a set status, from a short read or the end of
            // the source, ends the scan.
            if (m_status != DB_STATUS_NONE)
                return 0;
        }
    }
    m_record = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    return 1;
}

int CDb2Extractor::EndFileScan()
{
    Close();
    return 1;
}
