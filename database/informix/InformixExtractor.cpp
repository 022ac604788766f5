/*
 * Checks a page header, lists the rows its slot table points to and steps a cursor over the
 * columns of one row. LoadPage reads a page into the extractor's own buffer and AttachPage copies
 * one in; both take the slot count from the header. CollectPageRows then fills the row lists,
 * NextPageRow selects an entry, and ReadColumnRaw hands out the value under the cursor and moves
 * on. The cursor is the pair m_columnIndex and m_rowOffset, so sizes of variable-length columns
 * hold just for the column it stands on, and BeginColumns must rewind it before an earlier column
 * can be read.
 */
#include "database/informix/InformixExtractor.h"

#include "database/DbPageGeometry.h"

#include <algorithm>
#include <cstring>

namespace {

const int kEngineInformix = 5;



// High byte first whatever the page order; the length in front of a type 46 value is stored this
// way, unlike the slot entries.
WORD GetBE16(const BYTE* p)
{
    return (WORD)((p[0] << 8) | p[1]);
}

} // namespace

bool ReadInformixSlot(const BYTE* page, int pageSize, int byteOrder, int slot, int* offset, int* length)
{
    // The last 4 bytes of the page hold the repeated stamp, so on a 4096-byte page slot 0 is at
    // 4088 and slot 1 at 4084. Just the place of the entry is checked here; the caller must check
    // the offset and length it gets.
    int at = pageSize - 8 - 4 * slot;
    if (!page || slot < 0 || at < INFORMIX_PAGE_HEADER)
        return false;
    *offset = GetInformixWord(byteOrder, page + at);
    *length = GetInformixWord(byteOrder, page + at + 2);
    return true;
}

CInformixExtractor::CInformixExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns,
                                       int columnCount, int requiredColumns, int byteOrder, int pageSize,
                                       const char* lineBreak)
    : CDbTableExtractor(volume, tableName, columns, columnCount, requiredColumns, pageSize, lineBreak)
{
    InitInformix(byteOrder);
}

CInformixExtractor::CInformixExtractor(CDiskVolume* volume, int byteOrder, int pageSize)
    : CDbTableExtractor(volume, pageSize)
{
    InitInformix(byteOrder);
}

CInformixExtractor::~CInformixExtractor()
{
    ClosePartition();
}

void CInformixExtractor::InitInformix(int byteOrder)
{
    m_engineType = kEngineInformix;
    m_byteOrder = byteOrder == 0 ? 1 : byteOrder;
    m_pageDataEnd = m_pageSize;
    // The same bound as the slot count test in PageHeaderPasses, 1357 for 4096 bytes, so the row
    // lists have room for every slot of an accepted page.
    size_t entries = m_pageSize > INFORMIX_PAGE_HEADER ? (size_t)(m_pageSize - INFORMIX_PAGE_HEADER) / 3 : 0;
    m_rowOffsets.assign(entries, 0);
    m_rowLengths.assign(entries, 0);
    m_writeText.assign(8095, 0);
}

int CInformixExtractor::PageHeaderPasses(const BYTE* page, bool flagTests, int* slotCount) const
{
    // The reads below reach byte 15 and the last 4 bytes of the page.
    if (!page || m_pageSize < 32)
        return 0;
    DWORD address = GetInformixDword(m_byteOrder, page);
    int slots = GetInformixWord(m_byteOrder, page + 8);
    int flags = GetInformixWord(m_byteOrder, page + 10);
    int freeOffset = GetInformixWord(m_byteOrder, page + 12);
    int freeCount = GetInformixWord(m_byteOrder, page + 14);
    // The bound is looser than the table itself: 4096 bytes have room for 1017 four-byte slots,
    // yet 1357 pass. ReadInformixSlot stops a walk that would run into the header.
    if (address == 0 || slots > (m_pageSize - INFORMIX_PAGE_HEADER) / 3)
        return 0;
    // Bit 0 must be set and bit 1 clear: flags 1 pass, 0 and 3 do not.
    if (flagTests && ((flags & 1) == 0 || (flags & 2) != 0))
        return 0;
    if (freeOffset >= m_pageSize || freeCount >= m_pageSize)
        return 0;
    DWORD stamp;
    // The stamp is only compared with zero and with its copy, so it needs no byte order.
    std::memcpy(&stamp, page + 4, 4);
    if (stamp == 0 || std::memcmp(page + 4, page + m_pageSize - 4, 4) != 0)
        return 0;
    if (slotCount)
        *slotCount = slots;
    return 1;
}

int CInformixExtractor::ParsePageHeader(const BYTE* page, int* chunk, int* pageAddress, short* flags)
{
    int slots = 0;
    if (!PageHeaderPasses(page, true, &slots))
        return 0;
    // Stored only for an accepted header; after a refusal the count of the previous page remains.
    m_slotCount = slots;
    DWORD address = GetInformixDword(m_byteOrder, page);
    // Address 0x300123 gives chunk 3, while pageAddress receives the whole value with the chunk
    // bits.
    if (chunk)
        *chunk = (int)((address >> 20) & 0xFFF);
    if (pageAddress)
        *pageAddress = (int)address;
    if (flags)
        *flags = (short)GetInformixWord(m_byteOrder, page + 10);
    return 1;
}

// Leaves out the flag tests and changes no state, so LoadPartitionPage can check a page of another
// kind with it.
int CInformixExtractor::IsValidPage(const BYTE* page) const
{
    return PageHeaderPasses(page, false, nullptr);
}

int CInformixExtractor::AttachPage(const BYTE* page)
{
    if (!ParsePageHeader(page, nullptr, nullptr, nullptr))
        return 0;
    // Pages are walked in the extractor's own buffer.
    if (page != m_pageBuffer.data())
        std::memcpy(m_pageBuffer.data(), page, (size_t)m_pageSize);
    m_page = m_pageBuffer.data();
    m_pageDataEnd = m_pageSize;
    return 1;
}

// The valid slot entries of the loaded page in slot order: empty slots are
// passed over, the first entry pointing into the header or past the slot
// table ends the walk. With keep the entries go into the row lists.
static int WalkInformixSlots(const BYTE* page, int pageSize, int byteOrder, int slotCount, WORD* offsets,
                             WORD* lengths, int capacity)
{
    // Rows must end where the slot table begins: with 2 slots on 4096 bytes the limit is 4084, so
    // a row at 24 may have 4060 bytes.
    int limit = pageSize - (4 * slotCount + 4);
    int taken = 0;
    for (int i = 0; i < slotCount; ++i) {
        int offset = 0, length = 0;
        if (!ReadInformixSlot(page, pageSize, byteOrder, i, &offset, &length))
            break;
        // Tested before the range, so an empty entry such as (100, 0) does not end the walk.
        if (offset == 0 || length == 0)
            continue;
        if (offset < INFORMIX_PAGE_HEADER || offset + length > limit)
            break;
        if (offsets) {
            if (taken >= capacity)
                break;
            offsets[taken] = (WORD)offset;
            lengths[taken] = (WORD)length;
        }
        ++taken;
    }
    return taken;
}

int CInformixExtractor::CollectPageRows()
{
    m_rowsCollected = m_recordsInPage = m_otherRowsInPage = 0;
    // One before the first entry, so that the next NextPageRow selects entry 0.
    m_rowIndex = -1;
    m_rowsCollected = WalkInformixSlots(m_page, m_pageSize, m_byteOrder, m_slotCount, m_rowOffsets.data(),
                                        m_rowLengths.data(), (int)m_rowOffsets.size());
    m_recordsInPage = m_rowsCollected;
    return m_rowsCollected > 0 ? 1 : 0;
}

// Replaces the loaded page but not the row lists; CollectPageRows must run again before rows are
// read. Of the five results only rows receives a count, the others stay 0.
int CInformixExtractor::CountPageRows(const BYTE* page, int* rows, int* second, int* deleted, int* fourth,
                                      int* columns)
{
    for (int* p : {rows, second, deleted, fourth, columns})
        if (p)
            *p = 0;
    if (!AttachPage(page))
        return 0;
    int counted = WalkInformixSlots(m_page, m_pageSize, m_byteOrder, m_slotCount, nullptr, nullptr, 0);
    if (rows)
        *rows = counted;
    return counted > 0 ? 1 : 0;
}

int CInformixExtractor::LoadPage(ULONGLONG position, int)
{
    m_rowIndex = -1;
    m_rowOffset = m_rowLength = 0;
    m_rowsCollected = m_recordsInPage = 0;
    m_page = m_pageBuffer.data();
    m_pageDataEnd = m_pageSize;
    // Only a short read sets m_status. A refused header or a page without rows returns 0 and
    // leaves it alone, which is how MoveNextInPartition knows to try the next page.
    if (ReadObjectBytes(m_pageBuffer.data(), position, m_pageSize) != m_pageSize) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    if (!ParsePageHeader(m_page, nullptr, nullptr, nullptr))
        return 0;
    if (!CollectPageRows())
        return 0;
    return NextPageRow();
}

int CInformixExtractor::NextPageRow()
{
    if (m_rowsCollected <= 0 || m_rowIndex + 1 >= m_rowsCollected) {
        m_rowIndex = -1;
        return 0;
    }
    ++m_rowIndex;
    m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
    m_rowLength = m_rowLengths[(size_t)m_rowIndex];
    DecodeRow();
    return 1;
}

void CInformixExtractor::DecodeRow()
{
    m_columnIndex = m_columnsDone = 0;
    m_columnsInRow = m_columnCount;
}

int CInformixExtractor::BeginColumns()
{
    if (m_rowIndex < 0 || m_rowIndex >= m_rowsCollected)
        return 0;
    // NextColumn moves m_rowOffset along the row, so the start is fetched again from the row list.
    m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
    m_rowLength = m_rowLengths[(size_t)m_rowIndex];
    DecodeRow();
    return 1;
}

int CInformixExtractor::GetColumnStorageSize(int column)
{
    if (!m_columns || column < 0 || column >= m_columnCount)
        return 0;
    const CDbColumnDef& c = m_columns[column];
    switch (c.typeCode) {
    case 3:
    case 33:
        // The length byte must lie in the page; a value that cannot be
        // reached is larger than the page.
        return m_rowOffset >= 0 && m_rowOffset < m_pageSize ? m_page[m_rowOffset] : m_pageSize;
    case 46: {
        if (m_rowOffset < 0 || m_rowOffset + 2 > m_pageSize)
            return m_pageSize;
        // The stored length counts one byte more than the text: 0, 4, 0, 'a', 'b', 'c' has length
        // 4 and a size of 3.
        int length = GetBE16(m_page + m_rowOffset);
        return length <= 1 ? 0 : length - 1;
    }
    case 10:
    case 45:
        return 2;
    case 11:
    case 12:
    case 20:
    case 42:
    case 43:
        return 4;
    case 14:
        return 8;
    case 17:
    case 18:
    case 19:
    case 26:
        return GetInformixDecimalSize(c.length, c.scale);
    case 24:
    case 41:
    case 44:
        return 10;
    case 40:
        return 1;
    default:
        return std::max(c.length, 0);
    }
}

int CInformixExtractor::GetColumnAdvance(int column)
{
    int type = ColumnType(column);
    // The prefix is the length byte, or three bytes for type 46, so that the example above
    // advances by 6.
    int prefix = (type == 3 || type == 33) ? 1 : type == 46 ? 3 : 0;
    return GetColumnStorageSize(column) + prefix;
}

int CInformixExtractor::GetCurrentColumnSize()
{
    // The last column reports 0, so NextColumn does not test its size; CurrentValue does that when
    // it is read.
    if (m_columnIndex >= m_columnsInRow - 1)
        return 0;
    return GetColumnStorageSize(m_columnIndex);
}

int CInformixExtractor::NextColumn(int)
{
    if (m_columnIndex >= m_columnsInRow)
        return 0;
    if (m_columnIndex == m_columnsInRow - 1) {
        EndColumns();
        return 1;
    }
    if (m_rowIndex < 0)
        return 0;
    m_rowOffset += GetColumnAdvance(m_columnIndex);
    ++m_columnIndex;
    if (m_rowOffset < m_pageSize && GetCurrentColumnSize() + m_rowOffset < m_pageSize) {
        ++m_columnsDone;
        return 1;
    }
    EndColumns();
    return 0;
}

bool CInformixExtractor::CurrentValue(int, int* start, int* size)
{
    int c = m_columnIndex;
    if (m_rowIndex < 0 || c < 0 || c >= m_columnsInRow || m_rowOffset < INFORMIX_PAGE_HEADER ||
        m_rowOffset >= m_pageSize)
        return false;
    int type = ColumnType(c);
    int prefix = (type == 3 || type == 33) ? 1 : type == 46 ? 3 : 0;
    int n = GetColumnStorageSize(c);
    // A length byte of 200 at 4086 would end at 4287 and is refused on a 4096-byte page.
    if (n < 0 || m_rowOffset + prefix + n > m_pageSize)
        return false;
    *start = m_rowOffset + prefix;
    *size = n;
    return true;
}

int CInformixExtractor::ReadColumnRaw(int column, BYTE* out, int size)
{
    int start = 0, n = 0;
    if (!CurrentValue(column, &start, &n)) {
        if (out && size > 0)
            out[0] = 0;
        if (m_rowIndex >= 0 && m_columnIndex < m_columnsInRow)
            EndColumns();
        return 0;
    }
    int type = ColumnType(m_columnIndex);
    bool text = type == 3 || type == 33 || type == 46;
    // Text leaves one byte of the buffer for a terminator, which is not written here.
    if (size > 0)
        n = std::min(n, text ? size - 1 : size);
    n = std::max(n, 0);
    if (out && n > 0)
        std::memcpy(out, m_page + start, (size_t)n);
    // The cursor advances by the full stored size even when the copy was cut, so the next column
    // still starts at the right byte.
    NextColumn(m_columnIndex);
    return n;
}
