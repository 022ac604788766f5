/*
 * Reads the rows of Oracle data blocks and writes their columns as text, binary items or files.
 * AttachPage checks a block and finds its row directory, CollectPageRows lists the wanted rows,
 * and DecodeRow puts the cursor (m_rowOffset, m_columnIndex) on a row's first value. Reading a
 * column moves this cursor forward, so columns are taken in order and BeginColumns returns to the
 * start. Following a chained row overwrites the page buffer; m_markedRow and m_pagePos then lead
 * back to the record's own page.
 */
#include "database/oracle/OracleExtractor.h"

#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/DbValueHelpers.h"
#include "database/oracle/OracleValues.h"
#include "platform/win32/StdioFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Each entry gives the flag byte, live or deleted, the piece's role, the header length, whether
// the address of a next piece follows at byte 3, and whether the first value continues one begun
// in the piece before. 0x02 is thus a live middle piece with a 9-byte header, a next piece and a
// continued value. A flag byte that is not listed is not taken for a row.
const OracleRowFlag kFlags[] = {
    {0x2C, ORACLE_ROW_LIVE, ORACLE_ROLE_WHOLE, 3, false, false},
    {0x6C, ORACLE_ROW_LIVE, ORACLE_ROLE_WHOLE, 4, false, false},
    {0x0C, ORACLE_ROW_LIVE, ORACLE_ROLE_WHOLE, 9, false, false},
    {0x28, ORACLE_ROW_LIVE, ORACLE_ROLE_FIRST, 9, true, false},
    {0x29, ORACLE_ROW_LIVE, ORACLE_ROLE_FIRST, 9, true, false},
    {0x01, ORACLE_ROW_LIVE, ORACLE_ROLE_MIDDLE, 9, true, false},
    {0x02, ORACLE_ROW_LIVE, ORACLE_ROLE_MIDDLE, 9, true, true},
    {0x03, ORACLE_ROW_LIVE, ORACLE_ROLE_MIDDLE, 9, true, true},
    {0x20, ORACLE_ROW_LIVE, ORACLE_ROLE_MIDDLE, 9, true, true},
    {0x04, ORACLE_ROW_LIVE, ORACLE_ROLE_LAST, 3, false, false},
    {0x06, ORACLE_ROW_LIVE, ORACLE_ROLE_LAST, 3, false, true},
    {0x3C, ORACLE_ROW_DELETED, ORACLE_ROLE_WHOLE, 3, false, false},
    {0xAC, ORACLE_ROW_DELETED, ORACLE_ROLE_WHOLE, 4, false, false},
    {0x1C, ORACLE_ROW_DELETED, ORACLE_ROLE_WHOLE, 9, false, false},
    {0x38, ORACLE_ROW_DELETED, ORACLE_ROLE_FIRST, 9, true, false},
    {0xF8, ORACLE_ROW_DELETED, ORACLE_ROLE_FIRST, 9, true, false},
    {0xF1, ORACLE_ROW_DELETED, ORACLE_ROLE_MIDDLE, 9, true, false},
    {0xF2, ORACLE_ROW_DELETED, ORACLE_ROLE_MIDDLE, 9, true, true},
    {0x10, ORACLE_ROW_DELETED, ORACLE_ROLE_MIDDLE, 9, true, true},
    {0x30, ORACLE_ROW_DELETED, ORACLE_ROLE_MIDDLE, 9, true, true},
    {0xF4, ORACLE_ROW_DELETED, ORACLE_ROLE_LAST, 3, false, false},
    {0x14, ORACLE_ROW_DELETED, ORACLE_ROLE_LAST, 3, false, true},
};

// These four bytes stand for the last piece of a chained row in kFlags. In an index block
// (m_blockMode 2) they mark a whole entry instead, so the block mode must be known before a flag
// is interpreted.
bool IsIndexRowFlag(int flag)
{
    return flag == 0x04 || flag == 0x06 || flag == 0xF4 || flag == 0x14;
}

// Every order but 2 reads the low byte first, so an order still unknown (0) behaves like 1.
WORD Get16(const BYTE* p, int order)
{
    return order == 2 ? (WORD)(p[0] << 8 | p[1]) : (WORD)(p[0] | p[1] << 8);
}

DWORD Get32(const BYTE* p, int order)
{
    return order == 2 ? (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3]
                      : (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// For fields stored with the high byte first whatever the byte order of the block, such as the
// address of a next piece.
DWORD GetBe32(const BYTE* p)
{
    return Get32(p, 2);
}

} // namespace

const OracleRowFlag* FindOracleRowFlag(BYTE flag)
{
    for (const OracleRowFlag& f : kFlags)
        if (f.flag == flag)
            return &f;
    return nullptr;
}

COracleExtractor::COracleExtractor(CDiskVolume* volume, const char* tableName, const CDbColumnDef* columns,
                                   int columnCount, int requiredColumns, int byteOrder, int pageSize,
                                   const char* lineBreak)
    : CDbTableExtractor(volume, tableName, columns, columnCount, requiredColumns, pageSize, lineBreak)
{
    InitOracle(byteOrder);
}

COracleExtractor::COracleExtractor(CDiskVolume* volume, int byteOrder, int pageSize)
    : CDbTableExtractor(volume, pageSize)
{
    InitOracle(byteOrder);
}

// Sets what both constructors need. The row area is sized here for the simplest block header;
// ParseDataHeader sets the exact limits for each block.
void COracleExtractor::InitOracle(int byteOrder)
{
    m_engineType = DB_ENGINE_ORACLE;
    m_engineVersion = 0;
    m_byteOrder = byteOrder;
    m_block = m_pageBuffer.data();
    m_headerOffset = ORACLE_FIRST_HEADER;
    m_pageDataEnd = std::max(m_pageSize - ORACLE_FIRST_HEADER, 0);
    m_maxRows = m_pageDataEnd / 6;
    // One entry per possible row at six bytes a row, and 1024 to spare. CollectPageRows stops at
    // this size, so the vector is never written past its end.
    m_rowOffsets.assign((size_t)m_maxRows + 1024, 0);
    m_page = m_block + std::min(m_pageSize, ORACLE_FIRST_HEADER);
    // Reading, formatting and writing call each other and each holds its own buffer meanwhile.
    // With one shared buffer, ReadColumnText would overwrite the text its caller is still
    // building. 4097 is 4096 bytes of value and a closing zero.
    m_readScratch.assign(4097, 0);
    m_formatScratch.assign(4097, 0);
    m_writeScratch.assign(4097, 0);
    m_formatText.assign(4098, 0);
    m_writeText.assign(4098, 0);
}

// Accepts a block only when its type, format and tail word agree. The outputs and m_byteOrder are
// set after the last check, so a refused block leaves them as they were. Every output pointer may
// be null.
int COracleExtractor::ParseBlockHeader(const BYTE* b, int* objectId, BYTE* format, int* blockAddress,
                                       int* byteOrder, int* entryCount)
{
    // The header fields and the tail word must lie in the block.
    if (m_pageSize < ORACLE_FIRST_HEADER + 16)
        return 0;
    int type = b[0];
    int order = m_byteOrder;
    int entries = 0;
    int id = 0;
    if (type == ORACLE_BLOCK_DATA) {
        if (b[20] != 1 && b[20] != 2)
            return 0;
        if (b[1] != 1 && b[1] != 2 && b[1] != 0xA2)
            return 0;
        if (order == 1 || order == 2) {
            entries = Get16(b + 36, order) & 0xFF;
            if (entries == 0)
                return 0;
        } else if (b[36] >= 1 && b[36] <= 14) {
            // With the order unknown, the entry count from 1 to 14 gives it away: the bytes 02 00
            // at 36 mean low byte first, 00 02 mean high byte first, and both mean two entries.
            order = 1;
            entries = b[36];
        } else if (b[37] >= 1 && b[37] <= 14) {
            order = 2;
            entries = b[37];
        } else {
            return 0;
        }
        if (entries > 14)
            return 0;
        id = (int)Get32(b + 24, order == 2 ? 2 : 1);
    } else if (type == ORACLE_BLOCK_NOROWS) {
        // This block type keeps a number one above the id that is reported: a stored 501 gives
        // 500.
        id = (int)(Get32(b + 20, order == 2 ? 2 : 1) - 1);
    } else {
        return 0;
    }
    // Only a data block can settle an unknown order. For the other type the fields are read low
    // byte first, and the order stays unknown afterwards.
    int o = order == 2 ? 2 : 1;
    if (Get16(b + 2, o) != 0)
        return 0;
    // The last four bytes repeat parts of the header, so a block of which only a part was written
    // does not match. Format 1 repeats the low halves of the words at 8 and 12. The later formats
    // repeat the low half of the word at 8, the type and byte 14: ABCD, 06 and 5A give the tail
    // ABCD065A.
    DWORD tail = Get32(b + m_pageSize - 4, o);
    DWORD check = Get32(b + 8, o);
    if (b[1] == 1) {
        if ((tail >> 16) != (check & 0xFFFF) || (tail & 0xFFFF) != (Get32(b + 12, o) & 0xFFFF))
            return 0;
    } else if (b[1] == 2 || b[1] == 0xA2) {
        if (b[14] == 0xFF && b[15] == 0)
            return 0;
        if ((tail >> 16) != (check & 0xFFFF) || ((tail >> 8) & 0xFF) != (DWORD)type || (tail & 0xFF) != b[14])
            return 0;
    } else {
        return 0;
    }
    // Keeps a detected order, so the following blocks are read with it and no longer need to be
    // guessed.
    m_byteOrder = order;
    if (objectId)
        *objectId = id;
    if (format)
        *format = b[1];
    if (blockAddress)
        *blockAddress = (int)Get32(b + 4, o);
    if (byteOrder)
        *byteOrder = order;
    if (entryCount)
        *entryCount = entries;
    return 1;
}

// Finds the row header behind the n transaction entries of 24 bytes each, and from it the row
// count and the directory. m_rowCount stays 0 until all limits hold, so a refused block offers no
// slots.
int COracleExtractor::ParseDataHeader(const BYTE* b, int n)
{
    int o = m_byteOrder == 2 ? 2 : 1;
    m_blockAddress = Get32(b + 4, o);
    m_rowCount = 0;
    m_tableCount = 0;
    m_keyColumns = 0;
    int h = ORACLE_FIRST_HEADER + 24 * (n - 1);
    int subType = b[20];
    int rows = 0;
    if (subType == 1) {
        if (h + 14 > m_pageSize - 4)
            return 0;
        int t = b[h + 1];
        if (t != 0) {
            rows = Get16(b + h + 2, o);
            // The directory follows the 14-byte header and four bytes per table. One table and 3
            // rows put it at 18, and no row can start before 18 + 6 = 24.
            m_directoryOffset = 14 + 4 * t;
            m_minRowOffset = 14 + 4 * t + 2 * rows;
        } else {
            // With a table count of 0 the header starts 8 bytes further on and has its row count
            // at byte 16, directly before the directory.
            h += 8;
            if (h + 18 > m_pageSize - 4)
                return 0;
            rows = Get16(b + h + 16, o);
            m_directoryOffset = 18;
            m_minRowOffset = 18 + 2 * rows;
        }
        m_tableCount = t;
        m_blockMode = 1;
    } else if (subType == 2 && n == 2) {
        if (h + 36 > m_pageSize - 4)
            return 0;
        m_keyColumns = b[h + 3];
        rows = Get16(b + h + 8, o);
        m_directoryOffset = 36;
        m_minRowOffset = 18 + 2 * rows;
        m_blockMode = 2;
    } else {
        return 0;
    }
    // From here on row offsets count from this header, not from the start of the block.
    // m_pageDataEnd reaches to the end of the block and so includes the four tail bytes.
    m_headerOffset = h;
    m_page = b + h;
    m_pageDataEnd = m_pageSize - h;
    m_maxRows = m_pageDataEnd / 6;
    if (rows >= m_maxRows)
        return 0;
    // The directory lies inside the row area.
    if (m_directoryOffset + 2 * rows > m_pageDataEnd)
        return 0;
    m_rowCount = rows;
    return 1;
}

// Points into the caller's block without copying it, so that memory must stay valid while rows are
// read. A block of the type without rows succeeds as well, but with m_blockMode 0 and no rows.
int COracleExtractor::AttachPage(const BYTE* page)
{
    m_block = page;
    m_rowCount = 0;
    m_blockMode = 0;
    int entries = 0;
    if (!ParseBlockHeader(page, nullptr, nullptr, nullptr, nullptr, &entries))
        return 0;
    m_blockType = page[0];
    // An attached block is the record page itself: nothing to reload.
    m_onRecordPage = 1;
    m_lastPagePos = m_pagePos;
    if (m_blockType == ORACLE_BLOCK_NOROWS)
        return 1;
    return ParseDataHeader(page, entries);
}

// An index outside the directory gives 0xFFFF instead of a read beyond it.
int COracleExtractor::SlotOffset(int slot) const
{
    if (slot < 0 || slot >= m_rowCount)
        return 0xFFFF;
    return Get16(m_page + m_directoryOffset + 2 * slot, m_byteOrder == 2 ? 2 : 1);
}

const OracleRowFlag* COracleExtractor::RowFlagAt(int offset) const
{
    if (offset < 0 || offset >= m_pageDataEnd)
        return nullptr;
    return FindOracleRowFlag(m_page[offset]);
}

// The column count is the third byte of a row, after the flag and one more byte; a row cut off
// before it counts as having none.
int COracleExtractor::RowColumnCount(int offset) const
{
    if (offset + 3 > m_pageDataEnd)
        return 0;
    return m_page[offset + 2];
}

int COracleExtractor::IsValidRow(const BYTE* row)
{
    return row && FindOracleRowFlag(row[0]) ? 1 : 0;
}

// The directory need not be in storage order, so all slots are compared. With the offsets 900, 700
// and 800, slot 1 is followed by slot 2. The topmost row has no follower and gives -1.
int COracleExtractor::FindNextRowByOffset(int slot)
{
    // The row stored nearest above the slot's row.
    int base = SlotOffset(slot);
    if (!IsAcceptableOffset(base))
        return -1;
    int found = -1;
    int best = m_pageDataEnd;
    for (int i = 0; i < m_rowCount; ++i) {
        int off = SlotOffset(i);
        if (!IsAcceptableOffset(off) || off <= base || off >= m_pageDataEnd)
            continue;
        if (off < best) {
            best = off;
            found = i;
        }
    }
    return found;
}

// Leaves out a slot with at most two bytes up to the next stored row, too few for even the flag
// and the column count. The topmost row is measured to the tail word instead, hence the 4. A row
// at 700 with its neighbour at 702 is excluded.
int COracleExtractor::IsSlotExcluded(int slot)
{
    if (slot < 0 || slot >= m_rowCount)
        return 1;
    int off = SlotOffset(slot);
    int next = FindNextRowByOffset(slot);
    int gap = next >= 0 ? SlotOffset(next) - off : m_pageDataEnd - off - 4;
    return gap <= 2 ? 1 : 0;
}

// Moves the cursor to the column as a side effect. A column the row does not have, or one that
// cannot be reached, counts as NULL.
int COracleExtractor::IsColumnNull(int column)
{
    if (column < 0 || column >= m_columnsInRow)
        return 1;
    if (!GoToColumn(column))
        return 1;
    return m_rowOffset >= m_pageDataEnd || m_page[m_rowOffset] == 0xFF ? 1 : 0;
}

// Lists the offsets of the rows the caller asked for, in directory order. m_rowIndex and
// m_markedRow are indexes into this list, not slot numbers.
int COracleExtractor::CollectPageRows()
{
    m_rowsCollected = 0;
    m_recordsInPage = 0;
    m_otherRowsInPage = 0;
    m_rowIndex = -1;
    if (m_blockMode == 0)
        return 0;
    for (int slot = 0; slot < m_rowCount; ++slot) {
        int off = SlotOffset(slot);
        if (!IsAcceptableOffset(off))
            continue;
        if (off >= m_pageDataEnd - 3)
            break;
        const OracleRowFlag* f = RowFlagAt(off);
        if (!f)
            continue;
        if (m_rowsCollected >= (int)m_rowOffsets.size())
            break;
        // Every listed index entry is a record of its own, and the wish for live or deleted rows
        // is not applied to it.
        if (m_blockMode == 2) {
            if (!IsIndexRowFlag(f->flag))
                continue;
            m_rowOffsets[(size_t)m_rowsCollected++] = (WORD)off;
            ++m_recordsInPage;
            continue;
        }
        bool head = IsOracleHeadRow(f);
        if (f->state == ORACLE_ROW_LIVE) {
            if (!IsLiveRowsWanted())
                continue;
        } else {
            if (!IsDeletedRowsWanted() || IsSlotExcluded(slot))
                continue;
        }
        // Continuation pieces are listed too, because NextContinuationRow looks for them here, but
        // only rows that begin a record raise m_recordsInPage.
        m_rowOffsets[(size_t)m_rowsCollected++] = (WORD)off;
        if (head)
            ++m_recordsInPage;
        else
            ++m_otherRowsInPage;
    }
    return m_rowsCollected > 0;
}

// Reads the row header at m_rowOffset and leaves the cursor on the first value. m_rowFlag 0 tells
// the caller that no row could be decoded. Both column indexes go back to 0, which a caller in the
// middle of a record has to undo.
void COracleExtractor::DecodeRow()
{
    m_pieceColumnIndex = 0;
    m_columnIndex = 0;
    m_embeddedColumns = 0;
    if (m_rowIndex < 0 || m_rowOffset < 0 || m_rowOffset + 3 > m_pageDataEnd) {
        m_rowFlag = 0;
        return;
    }
    const BYTE* row = m_page + m_rowOffset;
    if (m_blockMode == 2) {
        m_nextPieceBlock = m_firstPieceNext = 0;
        if (!IsIndexRowFlag(row[0])) {
            m_rowFlag = 0;
            return;
        }
        m_rowFlag = row[0];
        int start = m_rowOffset + 2;
        m_rowOffset = start;
        m_columnsInRow = m_keyColumns;
        m_pieceColumns = m_keyColumns;
        // Steps over the key values to see whether a row is embedded behind them, marked by 2C 00
        // and its column count. One key stored as 02 C1 02, followed by 2C 00 03, makes an entry
        // of 1 + 3 = 4 columns.
        int cur = start;
        for (int k = 0; k < m_keyColumns && cur < m_pageDataEnd; ++k) {
            int len = m_page[cur];
            cur += 1 + (len == 0xFF ? 0 : len);
        }
        if (cur + 3 <= m_pageDataEnd && m_page[cur] == 0x2C && m_page[cur + 1] == 0x00) {
            m_embeddedColumns = m_page[cur + 2];
            m_columnsInRow += m_embeddedColumns;
            m_pieceColumns = m_columnsInRow;
        }
        return;
    }
    const OracleRowFlag* f = FindOracleRowFlag(row[0]);
    if (!f) {
        m_rowFlag = 0;
        return;
    }
    m_rowFlag = row[0];
    m_pieceColumns = row[2];
    // A piece of a chained row knows only its own columns, so the record's count comes from the
    // table definition when there is one.
    m_columnsInRow = (f->role == ORACLE_ROLE_WHOLE || m_columnCount == 0) ? row[2] : m_columnCount;
    if (m_rowOffset + f->header > m_pageDataEnd) {
        m_rowFlag = 0;
        return;
    }
    if (f->hasNext) {
        m_nextPieceBlock = GetBe32(row + 3);
        if (f->role == ORACLE_ROLE_FIRST)
            m_firstPieceNext = m_nextPieceBlock;
    } else {
        m_nextPieceBlock = 0;
        if (f->role == ORACLE_ROLE_WHOLE)
            m_firstPieceNext = 0;
        // A header of four bytes has the cluster key as its last byte.
        if (f->header == 4)
            m_clusterKey = row[3];
    }
    m_rowOffset += f->header;
}

// Searches from the cursor byte by byte and takes the first byte that is a known flag, without
// asking the directory.
int COracleExtractor::FindFirstRow()
{
    if (m_rowIndex >= 0) {
        for (int off = m_rowOffset; off >= 0 && off < m_pageDataEnd; ++off) {
            if (FindOracleRowFlag(m_page[off])) {
                m_rowOffset = off;
                DecodeRow();
                return 1;
            }
        }
    }
    std::printf("fatal error - cannot find the start of db2 data block(%d)\n", m_pageCounter);
    return 0;
}

// Moves to the next row that begins a record and marks it, so BeginColumns can return to it after
// a chain was followed. At the end m_rowIndex is -1, while the mark stays on the last record.
int COracleExtractor::NextRecordRow()
{
    while (m_rowIndex + 1 < m_rowsCollected) {
        ++m_rowIndex;
        m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
        BYTE flag = m_rowOffset < m_pageDataEnd ? m_page[m_rowOffset] : 0;
        bool head = m_blockMode == 2 ? IsIndexRowFlag(flag) : IsOracleHeadRow(FindOracleRowFlag(flag));
        if (!head)
            continue;
        DecodeRow();
        m_markedRow = m_rowIndex;
        m_headFlag = flag;
        return 1;
    }
    m_rowIndex = -1;
    m_headFlag = 0;
    return 0;
}

// Finds a middle or last piece in the block just loaded. It leaves m_markedRow alone, because that
// still belongs to the record's first piece.
int COracleExtractor::NextContinuationRow()
{
    while (m_rowIndex + 1 < m_rowsCollected) {
        ++m_rowIndex;
        m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
        const OracleRowFlag* f = RowFlagAt(m_rowOffset);
        if (f && (f->role == ORACLE_ROLE_MIDDLE || f->role == ORACLE_ROLE_LAST)) {
            DecodeRow();
            return 1;
        }
    }
    m_rowIndex = -1;
    return 0;
}

// The row state is cleared before the read, so after a short read nothing of the earlier page can
// be taken for a row of this one.
int COracleExtractor::LoadPage(ULONGLONG position, int mode)
{
    m_rowIndex = -1;
    m_rowOffset = 0;
    m_rowsCollected = 0;
    m_recordsInPage = 0;
    m_blockMode = 0;
    m_tableCount = 0;
    ++m_pageCounter;
    if (ReadObjectBytes(m_pageBuffer.data(), position, m_pageSize) != m_pageSize)
        return 0;
    return LoadPageBuffer(mode);
}

// The block read into the page buffer, its rows and the row the mode asks for.
int COracleExtractor::LoadPageBuffer(int mode)
{
    if (!AttachPage(m_pageBuffer.data()) || m_blockType != ORACLE_BLOCK_DATA || !CollectPageRows())
        return 0;
    switch (mode) {
    // Mode 1 goes to the first record, 2 to a continuation piece and 3 back to the marked record.
    case 1:
        m_onRecordPage = 1;
        return NextRecordRow();
    case 2:
        // AttachPage has just set this to 1. It must be 0 here so that ReloadRecordPage knows the
        // buffer holds a page other than the record's.
        m_onRecordPage = 0;
        return NextContinuationRow();
    case 3:
        m_onRecordPage = 1;
        if (m_markedRow < 0 || m_markedRow >= m_rowsCollected)
            return 0;
        // The mark fits again because the same page, read with the same choice of rows, gives the
        // same list.
        m_rowIndex = m_markedRow;
        m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
        DecodeRow();
        return 1;
    default:
        return NextPageRow();
    }
}

// Brings the record's own page back after a chain was followed, and does nothing when it is still
// loaded.
int COracleExtractor::ReloadRecordPage()
{
    if (m_lastPagePos == m_pagePos && m_onRecordPage == 1)
        return 1;
    // m_pagePos is the position behind the record's page. With 8192-byte pages and m_pagePos 24576
    // the page starts at 16384; a value below one page size has no page before it.
    if (m_pagePos < (ULONGLONG)m_pageSize)
        return 0;
    m_lastPagePos = m_pagePos;
    int records = m_recordsInPage;
    int marked = m_markedRow;
    m_markedRow = marked;
    int ok = m_useFileSet ? LoadMappedPage(m_mappedFile, (int)m_mappedBlock, 3)
                          : LoadPage(m_pagePos - (ULONGLONG)m_pageSize, 3);
    // Loading clears the count, so it is put back even when the load failed.
    m_recordsInPage = records;
    return ok;
}

// Loads the block with the next piece into the same buffer and continues the record there. The
// record count and the mark describe the first page and are put back afterwards.
int COracleExtractor::LoadNextPiece()
{
    int records = m_recordsInPage;
    int marked = m_markedRow;
    // Decoding the piece starts a row; its columns go on with the record's.
    int column = m_columnIndex;
    int ok = 0;
    if (m_useFileSet) {
        m_lastPagePos = (ULONGLONG)m_nextPieceBlock * (ULONGLONG)m_pageSize;
        // The low 20 bits are the block number within the file: 0x0040000A gives block 10.
        ok = LoadMappedPage(m_mappedFile, (int)(m_nextPieceBlock & 0xFFFFF), 2);
    } else {
        ULONGLONG position = 0;
        if (!PageNumberToPos(m_nextPieceBlock, &position))
            return 0;
        m_lastPagePos = position;
        ok = LoadPage(position, 2);
    }
    m_recordsInPage = records;
    m_markedRow = marked;
    // Only a decoded piece sets the cursor anew: the record's column number goes on, and the
    // position within the piece starts at 0.
    if (ok) {
        m_columnIndex = column;
        m_pieceColumnIndex = 0;
    }
    return ok;
}

bool COracleExtractor::PieceContinuesValue() const
{
    const OracleRowFlag* f = FindOracleRowFlag((BYTE)m_rowFlag);
    return f && f->continues;
}

// Goes to a record of the loaded page by counting record rows from the top. Record 12 on a page
// that starts with record 10 takes three steps.
int COracleExtractor::SetCurrentRecord(ULONGLONG record)
{
    if (record < m_pageFirstRecord)
        return 0;
    // The buffer may hold a continuation page, whose row list would be the wrong one to count in.
    // BeginColumns loads the record's page again.
    if (m_lastPagePos != m_pagePos || m_onRecordPage == 0)
        BeginColumns();
    m_rowIndex = -1;
    ULONGLONG steps = record - m_pageFirstRecord + 1;
    if (steps > (ULONGLONG)m_rowsCollected)
        return 0;
    for (ULONGLONG i = 0; i < steps; ++i)
        if (!NextRecordRow())
            return 0;
    m_record = record;
    return 1;
}

int COracleExtractor::MoveNext()
{
    if (!m_object)
        return 0;
    if (m_record != DB_NO_RECORD && m_record >= m_recordCount)
        return 0;
    // DB_NO_RECORD means that no record was taken yet, so the first step goes to record 0.
    ULONGLONG next = m_record == DB_NO_RECORD ? 0 : m_record + 1;
    if (next >= m_recordCount)
        return 0;
    if (m_record != DB_NO_RECORD && IsInLoadedPage(next)) {
        const OracleRowFlag* f = FindOracleRowFlag((BYTE)m_headFlag);
        // A row in one piece never left its page, so the next row follows directly. After a
        // chained row the page is loaded again and the record counted from its start. When neither
        // works, the base class does the move.
        if (m_blockMode == 2 || (f && f->role == ORACLE_ROLE_WHOLE)) {
            if (m_lastPagePos == m_pagePos && m_onRecordPage && NextRecordRow()) {
                m_record = next;
                return 1;
            }
        }
        if (BeginColumns() && SetCurrentRecord(next))
            return 1;
    }
    return CDbTableExtractor::MoveNext();
}

// Counts rows and pieces, live and deleted, and finds the widest record. The column sums and the
// last block address stay in members, because a chain can spread over blocks counted in separate
// calls.
int COracleExtractor::CountPageRows(const BYTE* page, int* liveRows, int* livePieces, int* deletedRows,
                                    int* deletedPieces, int* maxColumns)
{
    int counts[5] = {0, 0, 0, 0, 0};
    int* outs[5] = {liveRows, livePieces, deletedRows, deletedPieces, maxColumns};
    // Cleared first, so a block that is refused leaves zeros in the outputs.
    for (int* p : outs)
        if (p)
            *p = 0;
    if (!AttachPage(page))
        return 0;
    if (m_blockType == ORACLE_BLOCK_NOROWS) {
        if (livePieces)
            *livePieces = 1;
        return 1;
    }
    int& live = counts[0];
    int& pieces = counts[1];
    int& deleted = counts[2];
    int& deletedPieceCount = counts[3];
    int& largest = counts[4];
    for (int slot = 0; slot < m_rowCount; ++slot) {
        int off = SlotOffset(slot);
        if (!IsAcceptableOffset(off))
            continue;
        if (off >= m_pageDataEnd - 3)
            break;
        const OracleRowFlag* f = RowFlagAt(off);
        // An unknown flag refuses the whole block here, whereas CollectPageRows only skips the
        // row.
        if (!f)
            return 0;
        int c = RowColumnCount(off);
        if (m_blockMode == 2) {
            if (IsIndexRowFlag(f->flag)) {
                ++live;
                m_liveAccumulator = m_deletedAccumulator = 0;
                largest = std::max(largest, c);
                m_previousBlock = m_blockAddress;
            }
            continue;
        }
        if (off + f->header > m_pageDataEnd)
            return 0;
        DWORD next = f->hasNext ? GetBe32(m_page + off + 3) : 0;
        bool isLive = f->state == ORACLE_ROW_LIVE;
        if (!isLive && IsSlotExcluded(slot))
            continue;
        int& acc = isLive ? m_liveAccumulator : m_deletedAccumulator;
        int& other = isLive ? m_deletedAccumulator : m_liveAccumulator;
        int& rows = isLive ? live : deleted;
        int& pc = isLive ? pieces : deletedPieceCount;
        // The first value of a continuing piece belongs to a column also counted in the piece
        // before it, so it is not counted again.
        int less = std::max(c - 1, 0);
        switch (f->role) {
        case ORACLE_ROLE_WHOLE:
            acc = other = 0;
            largest = std::max(largest, c);
            ++rows;
            break;
        case ORACLE_ROLE_FIRST:
            other = 0;
            // The sum is kept only if this piece points to the block of the row counted just
            // before. A last piece of 5 columns, then a first piece of 3 columns that points to
            // its block, make a record of 8. Any other address starts the sum again.
            if (m_previousBlock != next)
                acc = 0;
            ++rows;
            largest = acc + c;
            acc = 0;
            break;
        case ORACLE_ROLE_MIDDLE:
            other = 0;
            if (m_previousBlock != next)
                acc = 0;
            ++pc;
            acc += f->continues ? less : c;
            break;
        case ORACLE_ROLE_LAST:
            other = 0;
            ++pc;
            acc = f->continues ? less : c;
            break;
        default:
            break;
        }
        m_previousBlock = m_blockAddress;
    }
    for (int i = 0; i < 5; ++i)
        if (outs[i])
            *outs[i] = counts[i];
    return live || pieces || deleted || deletedPieceCount ? 1 : 0;
}

// Reads the length prefix at an offset. 0xFF is a NULL of one stored byte, and 0xFE has a two-byte
// length behind it: FE 01 2C in order 2 is 300 bytes of data and 303 stored. Only the prefix is
// checked against the row area, so callers must test the end of the value themselves.
bool COracleExtractor::GetValueSizes(int offset, int* dataLength, int* storedSize) const
{
    if (offset < 0 || offset >= m_pageDataEnd)
        return false;
    int l = m_page[offset];
    int data = 0, prefix = 1;
    if (l == 0xFF) {
        data = 0;
    } else if (l == 0xFE) {
        if (offset + 3 > m_pageDataEnd)
            return false;
        prefix = 3;
        data = Get16(m_page + offset + 1, m_byteOrder == 2 ? 2 : 1);
    } else if (l == 0xFC || l == 0xFD) {
        prefix = 257 - l;
        data = l;
    } else {
        data = l;
    }
    if (dataLength)
        *dataLength = data;
    if (storedSize)
        *storedSize = prefix + data;
    return true;
}

// Measures the value under the cursor whatever column number is passed.
int COracleExtractor::GetColumnStorageSize(int)
{
    int data = 0;
    return GetValueSizes(m_rowOffset, &data, nullptr) ? data : 0;
}

int COracleExtractor::GetCurrentColumnSize()
{
    int stored = 0;
    // A prefix outside the row area never fits.
    return GetValueSizes(m_rowOffset, nullptr, &stored) ? stored : m_pageDataEnd;
}

// Puts the cursor back on the first column of the marked record, loading its page again if needed.
// Call it before reading the same record a second time.
int COracleExtractor::BeginColumns()
{
    if (!ReloadRecordPage())
        return 0;
    if (m_markedRow < 0 || m_markedRow >= m_rowsCollected)
        return 0;
    m_columnIndex = 0;
    m_pieceColumnIndex = 0;
    m_rowIndex = m_markedRow;
    m_rowOffset = m_rowOffsets[(size_t)m_rowIndex];
    DecodeRow();
    if (m_rowFlag == 0) {
        EndColumns();
        return 0;
    }
    return 1;
}

// Passes the current value without reading it and follows the chain where the piece ends. Moving
// on from the last column closes the record and still returns 1; only a call after that, a value
// that does not fit or a failed load returns 0.
int COracleExtractor::NextColumn(int)
{
    if (m_columnIndex >= m_columnsInRow)
        return 0;
    if (m_columnIndex == m_columnsInRow - 1) {
        EndColumns();
        return 1;
    }
    // The current column is the last one of its piece. In a piece of 3 columns that is index 2,
    // and the next column is found in the next piece.
    if (m_blockMode == 1 && m_pieceColumnIndex >= m_pieceColumns - 1 && m_nextPieceBlock != 0) {
        if (!LoadNextPiece())
            return 0;
        // A piece that holds nothing but the value's middle passes it on.
        for (int guard = 0; guard < 255 && PieceContinuesValue() && m_pieceColumns == 1 && m_nextPieceBlock != 0;
             ++guard)
            if (!LoadNextPiece())
                return 0;
        // The new piece begins with a column of its own and DecodeRow already stands on it, so
        // nothing is passed over. Otherwise the piece begins with the rest of the current value,
        // which the code below steps over.
        if (!PieceContinuesValue()) {
            ++m_columnIndex;
            return 1;
        }
    }
    int stored = 0;
    if (!GetValueSizes(m_rowOffset, nullptr, &stored) || m_rowOffset + stored >= m_pageDataEnd) {
        EndColumns();
        return 0;
    }
    m_rowOffset += stored;
    // Behind the last key value, the three header bytes of the embedded row have to be skipped, or
    // 0x2C would be taken for a length.
    if (m_blockMode == 2 && m_columnIndex == m_keyColumns - 1 && m_embeddedColumns > 0 &&
        m_rowOffset + 3 <= m_pageDataEnd && m_page[m_rowOffset] == 0x2C && m_page[m_rowOffset + 1] == 0)
        m_rowOffset += 3;
    ++m_columnIndex;
    ++m_pieceColumnIndex;
    return 1;
}

// Copies the value under the cursor, moves past it and returns the number of bytes copied. The
// size includes a closing zero, so 8 takes at most 7 bytes, and a value that is too long is cut
// while the cursor still passes all of it. A null buffer with size 0 only steps and measures. NULL
// returns 0, as an empty value does.
int COracleExtractor::ReadColumnRaw(int column, BYTE* out, int size)
{
    m_valueLength = 0;
    if (out && size > 0)
        out[0] = 0;
    int data = 0, stored = 0;
    if (!GetValueSizes(m_rowOffset, &data, &stored))
        return 0;
    if (m_page[m_rowOffset] == 0xFF) {
        // A NULL that ends a piece: the next column is in the next piece.
        if (m_blockMode == 1 && m_nextPieceBlock != 0 && m_pieceColumnIndex >= m_pieceColumns - 1 &&
            m_columnIndex < m_columnsInRow - 1) {
            NextColumn(column);
            return 0;
        }
        m_rowOffset += 1;
        ++m_columnIndex;
        ++m_pieceColumnIndex;
        return 0;
    }
    if (m_rowOffset + stored >= m_pageDataEnd)
        return 0;
    int n = size > 0 ? std::min(data, size - 1) : data;
    if (out && n > 0)
        std::memcpy(out, m_page + m_rowOffset + (stored - data), (size_t)n);
    m_rowOffset += stored;
    // A value that continues in the next pieces of a chained row.
    // The first chunk of a LONG value stays in the first piece.
    bool firstLongChunk = m_longInFirstPiece && m_lobChunk == 0;
    // A next piece that starts a column of its own: the cursor is at that column.
    bool freshPiece = false;
    for (int guard = 0; guard < 255 && !firstLongChunk && m_blockMode == 1 && m_nextPieceBlock != 0 &&
                        m_pieceColumnIndex >= m_pieceColumns - 1;
         ++guard) {
        if (!LoadNextPiece())
            break;
        if (!PieceContinuesValue()) {
            freshPiece = true;
            break;
        }
        int more = 0, moreStored = 0;
        if (!GetValueSizes(m_rowOffset, &more, &moreStored) || m_rowOffset + moreStored >= m_pageDataEnd)
            break;
        // Later parts are added behind the n bytes already copied, as far as there is room. With
        // size 0 there is no limit, so the full length is counted.
        int room = size > 0 ? size - 1 - n : more;
        int take = std::min(more, std::max(room, 0));
        if (out && take > 0)
            std::memcpy(out + n, m_page + m_rowOffset + (moreStored - more), (size_t)take);
        n += take;
        m_rowOffset += moreStored;
        // More than one column in the piece means that the value ended here and the next column
        // follows in the same piece.
        if (m_pieceColumns > 1)
            break;
    }
    if (m_blockMode == 2 && m_columnIndex == m_keyColumns - 1 && m_embeddedColumns > 0 &&
        m_rowOffset + 3 <= m_pageDataEnd && m_page[m_rowOffset] == 0x2C && m_page[m_rowOffset + 1] == 0)
        m_rowOffset += 3;
    ++m_columnIndex;
    // When the next piece began with a new column, the cursor already stands on its first value,
    // index 0 of that piece.
    m_pieceColumnIndex = freshPiece ? 0 : m_pieceColumnIndex + 1;
    if (out && size > 0)
        out[n] = 0;
    m_valueLength = n;
    return n;
}

// Only columns with flags 873 are converted from UTF-8; others are copied as they are and cut to
// the buffer. The length is measured on the finished text, so it ends at the first zero byte.
int COracleExtractor::ReadColumnText(int column, char* out, int size, int* length)
{
    std::vector<BYTE>& raw = m_readScratch;
    int n = ReadColumnRaw(column, raw.data(), (int)raw.size());
    if (n > 4096)
        return 0;
    if (column >= 0 && column < m_columnCount && m_columns[column].flags == 873) {
        Utf8ToAnsi((const char*)raw.data(), n, out, size);
    } else {
        int m = std::min(n, size - 1);
        std::memcpy(out, raw.data(), (size_t)std::max(m, 0));
        out[std::max(m, 0)] = 0;
    }
    if (length)
        *length = (int)std::strlen(out);
    return 1;
}

// Gives the column under the cursor as text and moves on. NULL leaves an empty text and counts as
// success. Numbers and dates of an impossible size are refused before they are read, so the cursor
// stays on them.
int COracleExtractor::FormatColumnText(int column, char* out, int size)
{
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    if (m_rowIndex < 0 || m_rowOffset >= m_pageDataEnd)
        return 0;
    if (m_page[m_rowOffset] == 0xFF)
        return NextColumn(column);
    if (!CurrentColumnFits())
        return 0;
    int type = ColumnType(column);
    std::vector<BYTE>& raw = m_formatScratch;
    switch (type) {
    case 1:
    case 3:
    case 4: {
        int length = 0;
        std::vector<char>& text = m_formatText;
        if (!ReadColumnText(column, text.data(), (int)text.size(), &length))
            return 0;
        int m = std::min(length, size - 1);
        std::memcpy(out, text.data(), (size_t)m);
        out[m] = 0;
        return 1;
    }
    case 32:
    case 48: {
        int n = ReadColumnRaw(column, raw.data(), (int)raw.size());
        std::vector<char>& text = m_formatText;
        Utf16BeToAnsi(text.data(), raw.data(), n);
        std::snprintf(out, (size_t)size, "%s", text.data());
        return 1;
    }
    case 10:
    case 11:
    case 14:
    case 16:
    case 17: {
        if (GetColumnStorageSize(column) > ORACLE_NUMBER_MAX)
            return 0;
        int n = ReadColumnRaw(column, raw.data(), ORACLE_NUMBER_MAX + 1);
        char text[ORACLE_VALUE_TEXT_SIZE];
        FormatOracleNumber(n, raw.data(), text);
        PutText(out, size, text);
        m_valueLength = 0; // the value is its text now, not its stored bytes
        return 1;
    }
    case 20: {
        // A stored date is exactly 7 bytes; the 8 passed below adds the closing zero.
        if (GetColumnStorageSize(column) != 7)
            return 0;
        int n = ReadColumnRaw(column, raw.data(), 8);
        char text[ORACLE_VALUE_TEXT_SIZE];
        FormatOracleDate(n, raw.data(), text);
        PutText(out, size, text);
        m_valueLength = 0;
        return 1;
    }
    case 7:
    case 100: {
        int n = ReadColumnRaw(column, raw.data(), (int)raw.size());
        // With an output path set, the caller gets the bytes themselves. They may contain zeros
        // and are not closed by one, so their number is given in m_valueLength.
        if (!m_outputPath.empty()) {
            int m = std::min(n, size);
            std::memcpy(out, raw.data(), (size_t)m);
            m_valueLength = m;
            return 1;
        }
        // Two characters per byte and three more for the rest of the literal: a buffer of 103
        // characters takes 50 bytes.
        int bytes = std::min(n, std::max((size - 3) / 2, 0));
        FormatHexLiteral(raw.data(), out, bytes);
        return 1;
    }
    case 5:
    case 27:
    case 49:
    case 8:
    case 28: {
        bool text = type == 5 || type == 27 || type == 49;
        if (!m_outputPath.empty()) {
            if (!ReadLargeObjectText(column, out, size))
                return 0;
            return NextColumn(column);
        }
        // The first chunk: text of at most 100 bytes, or its bytes in hex.
        if (!OpenLargeObject(type))
            return 0;
        unsigned length = 0;
        if (ReadLargeObject(m_valueBuffer.data(), &length) && length > 0) {
            if (text) {
                int m = std::min({(int)length, 100, size - 1});
                std::memcpy(out, m_valueBuffer.data(), (size_t)m);
                out[m] = 0;
            } else {
                int bytes = std::min((int)length, std::max((size - 3) / 2, 0));
                FormatHexLiteral(m_valueBuffer.data(), out, bytes);
            }
        }
        CloseLargeObject();
        return NextColumn(column);
    }
    default:
        // Types without a text.
        return NextColumn(column);
    }
}

// Tells whether the value under the cursor suits the column's type, without moving the cursor.
// NULL suits every type. A text must not also pass as a number or a date and must not be longer
// than the column, and a type not listed here is confirmed only by NULL.
int COracleExtractor::CheckColumnValue(int column)
{
    if (m_rowIndex < 0 || m_rowOffset >= m_pageDataEnd)
        return 0;
    if (m_page[m_rowOffset] == 0xFF)
        return 1;
    if (!CurrentColumnFits())
        return 0;
    int data = 0, stored = 0;
    GetValueSizes(m_rowOffset, &data, &stored);
    const BYTE* value = m_page + m_rowOffset + (stored - data);
    bool number = IsOracleNumber(data, value);
    bool date = IsOracleDate(data, value);
    switch (ColumnType(column)) {
    case 1:
    case 3:
    case 4:
        return !number && !date && data <= m_columns[column].length ? 1 : 0;
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
        return number && !date ? 1 : 0;
    case 20:
        return date ? 1 : 0;
    default:
        return 0;
    }
}

// Tests a record against the table definition column by column and returns its column count. The
// cursor ends at the start of the record on each path after the walk has begun, so the caller can
// read it at once.
int COracleExtractor::MeasureRecordColumns(int* columns)
{
    if (m_rowsCollected == 0 || !BeginColumns())
        return 0;
    int count = m_columnsInRow;
    if (m_blockMode == 1) {
        const OracleRowFlag* f = FindOracleRowFlag((BYTE)m_rowFlag);
        count = f && f->continues ? std::max(m_pieceColumns - 1, 0) : m_pieceColumns;
        if (f && f->role != ORACLE_ROLE_WHOLE)
            count = m_columnsInRow;
    }
    if (count < m_requiredColumns)
        return 0;
    for (int i = 0; i < m_columnCount && i < m_columnsInRow; ++i) {
        if (!CheckColumnValue(i)) {
            BeginColumns();
            return 0;
        }
        if (!NextColumn(i)) {
            // A row may end early once all required columns have been tested. With 11 required, a
            // failed step at index 10 or later ends the walk and the record is still accepted.
            if (i >= m_requiredColumns - 1)
                break;
            BeginColumns();
            return 0;
        }
    }
    BeginColumns();
    if (columns)
        *columns = count;
    m_recordMeasured = 1;
    return 1;
}

// Writes one column to the text output. NULL writes nothing here for the types handled in this
// switch, but the cursor still has to pass it.
int COracleExtractor::WriteColumnText(int column)
{
    m_status = DB_STATUS_NONE;
    if (!GoToColumn(column))
        return 0;
    if (m_rowIndex < 0 || !CurrentColumnFits())
        return 0;
    int type = ColumnType(column);
    bool isNull = m_page[m_rowOffset] == 0xFF;
    std::vector<char>& text = m_writeText;
    switch (type) {
    case 1:
    case 3:
    case 4: {
        if (isNull)
            return ReadColumnRaw(column, nullptr, 0), 1;
        int length = 0;
        if (!ReadColumnText(column, text.data(), (int)text.size(), &length))
            return 0;
        return WriteQuotedBytes(column, text.data(), (size_t)length) ? 1 : 0;
    }
    case 32:
    case 48: {
        if (isNull)
            return ReadColumnRaw(column, nullptr, 0), 1;
        std::vector<BYTE>& raw = m_writeScratch;
        int n = ReadColumnRaw(column, raw.data(), (int)raw.size());
        Utf16BeToAnsi(text.data(), raw.data(), n);
        return WriteQuotedBytes(column, text.data(), std::strlen(text.data())) ? 1 : 0;
    }
    case 7:
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 100:
    case 20: {
        if (isNull)
            return NextColumn(column);
        // FormatColumnText gives raw bytes for type 7 while an output path is set. The path is
        // cleared for this one call to get the hex text, and restored before the result is tested
        // so that a failure cannot lose it.
        std::string saved = m_outputPath;
        m_outputPath.clear();
        int ok = FormatColumnText(column, text.data(), (int)text.size());
        m_outputPath = saved;
        if (!ok)
            return 0;
        if (type == 20)
            return WriteDateLiteral(column, text.data()) ? 1 : 0;
        return WriteBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
    }
    case 5:
    case 8:
    case 27:
    case 28:
    case 49:
        return WriteLargeObjectColumn(column, false);
    default:
        NextColumn(column);
        return 1;
    }
}

// Writes a large value between quotes into the SQL*Loader text, or else into a file of its own.
// With binaryItem set, the name of that file is the item written to the binary output.
int COracleExtractor::WriteLargeObjectColumn(int column, bool binaryItem)
{
    int type = ColumnType(column);
    if (m_rowOffset >= 0 && m_rowOffset < m_pageDataEnd && m_page[m_rowOffset] == 0xFF)
        return NextColumn(column);
    if (!binaryItem && m_outputMode == DB_OUTPUT_SQLLOADER) {
        // Inline between quotes, chunk by chunk.
        if (!OpenLargeObject(type))
            return 0;
        bool ok = WriteQuote(GetOutputFile());
        unsigned length = 0;
        // A chunk of length 0 ends the value, just as a failed read does.
        while (ok && ReadLargeObject(m_valueBuffer.data(), &length) && length > 0)
            ok = WriteBytes(GetOutputFile(), m_valueBuffer.data(), length);
        ok = ok && WriteQuote(GetOutputFile());
        CloseLargeObject();
        NextColumn(column);
        return ok ? 1 : 0;
    }
    // A file of its own in the record's large-object folder.
    char relative[DB_OUTPUT_PATH_SIZE];
    // The record number becomes the file name, so record 12 is written to 12.dat; 0 is used while
    // there is no current record.
    ULONGLONG record = m_record == DB_NO_RECORD ? 0 : m_record;
    if (!MakeLargeObjectPath(record, relative))
        return 0;
    if (!OpenLargeObject(type))
        return 0;
    std::string name = std::string(relative) + std::to_string(record) + ".dat";
    if (binaryItem && !WriteLengthPrefixedBytes(GetOutputFile(), name.data(), name.size())) {
        CloseLargeObject();
        return 0;
    }
    std::string dir = m_outputDir;
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    FILE* file = win_fopen((dir + name).c_str(), "wb");
    if (!file) {
        CloseLargeObject();
        NextColumn(column);
        return 0;
    }
    bool ok = true;
    unsigned length = 0;
    while (ok && ReadLargeObject(m_valueBuffer.data(), &length) && length > 0)
        ok = win_fwrite(m_valueBuffer.data(), 1, length, file) == length;
    // The close comes first in the condition, so the file is closed even after a failed write. An
    // error on closing also counts, because buffered data may be written only then.
    ok = win_fclose(file) == 0 && ok;
    CloseLargeObject();
    NextColumn(column);
    if (!ok) {
        FailWrite();
        return 0;
    }
    // The isql statement keeps its value list whole.
    if (!binaryItem && m_outputMode == DB_OUTPUT_ISQL && !WriteNullText(column))
        return 0;
    return 1;
}

// Writes one item per column, either its length and bytes or the NULL marker, so a reader can tell
// an empty value from NULL.
int COracleExtractor::WriteColumnBinary(int column)
{
    m_status = DB_STATUS_NONE;
    if (!GoToColumn(column) || m_rowIndex < 0)
        return 0;
    if (m_rowOffset < m_pageDataEnd && m_page[m_rowOffset] == 0xFF) {
        NextColumn(column);
        return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
    }
    if (!CurrentColumnFits())
        return 0;
    int type = ColumnType(column);
    std::vector<char>& text = m_writeText;
    int length = 0;
    switch (type) {
    case 1:
    case 3:
    case 4:
    case 7:
        if (type == 7) {
            std::vector<BYTE>& raw = m_writeScratch;
            length = ReadColumnRaw(column, raw.data(), (int)raw.size());
            return WriteLengthPrefixedBytes(GetOutputFile(), raw.data(), (size_t)length) ? 1 : 0;
        }
        if (!ReadColumnText(column, text.data(), (int)text.size(), &length))
            return 0;
        return WriteLengthPrefixedBytes(GetOutputFile(), text.data(), (size_t)length) ? 1 : 0;
    case 32:
    case 48: {
        std::vector<BYTE>& raw = m_writeScratch;
        int n = ReadColumnRaw(column, raw.data(), (int)raw.size());
        Utf16BeToAnsi(text.data(), raw.data(), n);
        return WriteLengthPrefixedBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
    }
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 20:
        // Numbers and dates go out as their text, not as their stored bytes. This form does not
        // depend on m_outputPath, so the path needs no clearing here.
        if (!FormatColumnText(column, text.data(), (int)text.size()))
            return 0;
        return WriteLengthPrefixedBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
    case 5:
    case 8:
    case 27:
    case 28:
    case 49:
        return WriteLargeObjectColumn(column, true);
    default:
        // A type without a binary form still gets a marker, which keeps the items in step with the
        // columns.
        NextColumn(column);
        return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
    }
}

// Searches for rows by their flag bytes alone, from the cursor on and through the following pages,
// without using the directory. It returns 1 with the cursor on the first value of the row it
// found.
int COracleExtractor::ScanNextRow()
{
    // DecodeRow refuses a negative row index, and a row found this way has no index in the list.
    if (m_rowIndex < 0)
        m_rowIndex = 0;
    // Limits the search to one pass more than the object has pages: 81920 bytes in pages of 8192
    // allow 11. A page size of 0 counts as 1, so the division cannot fail.
    for (ULONGLONG pages = 0; pages <= m_objectSize / (ULONGLONG)std::max(m_pageSize, 1); ++pages) {
        for (int off = std::max(m_rowOffset, 0); off < m_pageDataEnd - 4; ++off) {
            if (FindOracleRowFlag(m_page[off])) {
                m_rowOffset = off;
                DecodeRow();
                if (m_rowFlag != 0)
                    return 1;
                off = m_rowOffset;
            }
        }
        if (m_pagePos >= m_objectSize)
            return 0;
        LoadNextPage();
        m_rowIndex = 0;
        m_rowOffset = 0;
    }
    return 0;
}
