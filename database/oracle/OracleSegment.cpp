// Segments of COracleExtractor: a segment header's extent map, the blocks
// and records of the whole segment in extent order, and the table directory
// of cluster blocks.
#include "core/DiskVolume.h"
#include "database/oracle/OracleBytes.h"
#include "database/oracle/OracleDictionary.h"
#include "database/oracle/OracleExtractor.h"

#include <algorithm>
#include <vector>

using orabytes::Get16;
using orabytes::Get32;

namespace {

// Block numbers from here on lie outside any data file.
const DWORD kBlockLimit = 16777216;

} // namespace

// The first block format seen settles the engine version; once it is nonzero, later calls leave it
// alone. Format 1 gives version 1, and any other format gives 2.
void COracleExtractor::InitEngineVersion(int format)
{
    if (m_engineVersion == 0)
        m_engineVersion = format == 1 ? 1 : 2;
}

int COracleExtractor::OpenSegment(DWORD block)
{
    if (!OpenWholeVolume())
        return 0;
    // Only the low 20 bits number a block within its file, so a full address such as 0x0040000A
    // becomes block 10.
    block &= 0xFFFFF;
    if (!m_volume || m_pageSize <= (int)m_volume->m_sectorSize)
        return 0;
    std::vector<BYTE> page((size_t)m_pageSize);
    ULONGLONG position = m_dataStart + (ULONGLONG)block * (ULONGLONG)m_pageSize;
    if (ReadObjectBytes(page.data(), position, m_pageSize) != m_pageSize)
        return 0;
    BYTE type = 0, format = 0;
    // The byte order goes in as the current guess and may come back changed, so m_byteOrder is
    // updated only after the header has passed the check.
    int address = 0, order = m_byteOrder;
    if (!CheckOracleSegmentHeader((ULONGLONG)block * (ULONGLONG)m_pageSize, page.data(), m_pageSize, &type, &format,
                                  &address, &order))
        return 0;
    m_byteOrder = order;
    InitEngineVersion(format);
    // The upper 12 bits of the header's own address are shared by the blocks of its file.
    // Subtracting them below turns an extent start such as 0x0040001E into block 30, which can be
    // multiplied by the page size.
    m_fileBase = (DWORD)address & ~0xFFFFFu;
    int o = order == 2 ? 2 : 1;
    bool first = format == 1;
    DWORD count = Get32(page.data() + (first ? 32 : 36), o);
    int at = first ? 64 : 108;
    // The first test keeps the count small, the second keeps the whole map in front of the 4-byte
    // tail word. With 8192-byte pages and a map at 108, 1010 extents just fit (108 + 8080 = 8188)
    // and 1011 are refused.
    if (count >= (DWORD)((m_pageSize - 4) / 8) || at + 8 * (ULONGLONG)count > (ULONGLONG)(m_pageSize - 4))
        return 0;
    m_extents.clear();
    ULONGLONG sum = 0;
    for (DWORD i = 0; i < count; ++i) {
        DWORD start = Get32(page.data() + at + 8 * i, o);
        DWORD blocks = Get32(page.data() + at + 8 * i + 4, o);
        m_extents.emplace_back(start - m_fileBase, blocks);
        sum += blocks;
    }
    // Format 1 takes its total from the extents themselves; the other formats read it from the
    // header at 40.
    ULONGLONG total = first ? sum : Get32(page.data() + 40, o);
    // No more blocks than the extents list and the volume holds.
    ULONGLONG onVolume = m_objectSize / (ULONGLONG)m_pageSize + 1;
    m_segmentBlocks = std::min({total, sum, onVolume});
    m_segmentIndex = 0;
    ClearRowState();
    m_pageFirstRecord = 0;
    m_record = DB_NO_RECORD;
    // The header block is loaded as index 0 of the segment, so the walk goes on from index 1. If
    // this load yields no record, NextSegmentRecord looks for the first one in the following
    // blocks.
    int ok = LoadPage(position, 1);
    m_pagePos = position + (ULONGLONG)m_pageSize;
    m_lastPagePos = m_pagePos;
    m_segmentIndex = 1;
    if (ok) {
        m_record = 0;
        return 1;
    }
    return NextSegmentRecord();
}

// Walks one run of blocks given by the caller in the same way as OpenSegment, but without reading
// a segment header. The run becomes the only entry of m_extents, so MapSegmentBlock and
// NextSegmentRecord work unchanged.
int COracleExtractor::OpenExtent(DWORD firstBlock, DWORD blockCount)
{
    if (!OpenWholeVolume())
        return 0;
    if (!m_volume || m_pageSize <= (int)m_volume->m_sectorSize) {
        Close();
        return 0;
    }
    firstBlock &= 0xFFFFF;
    m_extents.assign(1, {firstBlock, blockCount});
    ULONGLONG onVolume = m_objectSize / (ULONGLONG)m_pageSize + 1;
    m_segmentBlocks = std::min<ULONGLONG>(blockCount, onVolume);
    m_segmentIndex = 0;
    ClearRowState();
    m_pageFirstRecord = 0;
    m_record = DB_NO_RECORD;
    // An empty run ends here, before its first block would be loaded.
    if (m_segmentBlocks == 0)
        return 0;
    ULONGLONG position = m_dataStart + (ULONGLONG)firstBlock * (ULONGLONG)m_pageSize;
    int ok = LoadPage(position, 1);
    m_pagePos = position + (ULONGLONG)m_pageSize;
    m_lastPagePos = m_pagePos;
    m_segmentIndex = 1;
    // With no segment header to supply it, the file base comes from the address of the block just
    // loaded.
    if (m_blockMode != 0)
        m_fileBase = m_blockAddress & ~0xFFFFFu;
    if (ok) {
        m_record = 0;
        return 1;
    }
    return NextSegmentRecord();
}

int COracleExtractor::CloseSegment()
{
    Close();
    m_extents.clear();
    m_segmentBlocks = 0;
    m_segmentIndex = 0;
    return 1;
}

// Turns an index within the segment into a block number by taking off the length of each extent
// passed. With extents (10, 3) and (30, 1), index 3 leaves 0 in the second and gives block 30. The
// result 0 also stands for an index out of range, so callers must check the index against
// m_segmentBlocks first.
DWORD COracleExtractor::MapSegmentBlock(ULONGLONG index) const
{
    if (index >= m_segmentBlocks)
        return 0;
    for (const auto& e : m_extents) {
        if (index < e.second)
            return e.first + (DWORD)index;
        index -= e.second;
    }
    return 0;
}

int COracleExtractor::LoadNextSegmentBlock()
{
    // The records of the page being left are counted before another block is loaded, which keeps
    // m_pageFirstRecord the segment-wide number of a page's first record.
    m_pageFirstRecord += (ULONGLONG)m_recordsInPage;
    if (m_segmentIndex >= m_segmentBlocks) {
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    // The index advances even when the block then fails, so the next call goes on to the following
    // block and does not repeat this one.
    DWORD block = MapSegmentBlock(m_segmentIndex++);
    // A start address just below the file base wraps round to a huge number and is caught here.
    // The row state is emptied so that rows of the former page are not returned again.
    if (block >= kBlockLimit) {
        m_rowIndex = -1;
        m_rowOffset = 0;
        m_rowsCollected = 0;
        m_recordsInPage = 0;
        m_status = DB_STATUS_PAGE_UNREAD;
        return 0;
    }
    ULONGLONG position = m_dataStart + (ULONGLONG)block * (ULONGLONG)m_pageSize;
    int ok = LoadPage(position, 1);
    m_pagePos = position + (ULONGLONG)m_pageSize;
    m_lastPagePos = m_pagePos;
    return ok;
}

// Uses up the rows of the current page before loading the next block. A block that fails with
// another status is skipped by going round again; only DB_STATUS_PAGE_UNREAD ends the search.
int COracleExtractor::NextSegmentRecord()
{
    for (;;) {
        if (NextRecordRow() || LoadNextSegmentBlock()) {
            m_record = m_record == DB_NO_RECORD ? 0 : m_record + 1;
            return 1;
        }
        if (m_status == DB_STATUS_PAGE_UNREAD)
            return 0;
    }
}

bool COracleExtractor::GetTableDirectoryEntry(int i, int* firstRow, int* rowCount) const
{
    if (i < 0 || i >= GetTableCount())
        return false;
    int o = m_byteOrder == 2 ? 2 : 1;
    // Entries of 4 bytes start 14 bytes into the data header: first row, then row count. Entry 5
    // therefore lies at 34. Either output pointer may be null.
    const BYTE* e = m_page + 14 + 4 * i;
    if (firstRow)
        *firstRow = Get16(e, o);
    if (rowCount)
        *rowCount = Get16(e + 2, o);
    return true;
}

int COracleExtractor::SelectDirectoryRow(int slot)
{
    int off = SlotOffset(slot);
    // The offset must leave room for the start of a row before the data end, and m_rowOffsets
    // needs an element because its first one is overwritten below.
    if (!IsAcceptableOffset(off) || off >= m_pageDataEnd - 3 || m_rowOffsets.empty())
        return 0;
    const OracleRowFlag* f = RowFlagAt(off);
    if (!f || f->state != ORACLE_ROW_LIVE || !IsOracleHeadRow(f))
        return 0;
    // The slot's row becomes the only collected row, so that the column
    // cursor restarts on it.
    m_rowOffsets[0] = (WORD)off;
    m_rowsCollected = 1;
    m_rowIndex = 0;
    m_markedRow = 0;
    m_rowOffset = off;
    m_onRecordPage = 1;
    m_lastPagePos = m_pagePos;
    DecodeRow();
    // A failed decode shows as a zero flag. By then the page's collected rows have already been
    // replaced by this one.
    if (m_rowFlag == 0)
        return 0;
    m_headFlag = m_rowFlag;
    return 1;
}

int COracleExtractor::GetRowOffset(int index) const
{
    if (index < 0 || index >= m_rowsCollected)
        return -1;
    return m_rowOffsets[(size_t)index];
}

// Points into the page buffer, so the result holds only as long as that page stays loaded. It is
// null while the cursor is on no row, as with index -1.
const BYTE* COracleExtractor::GetCurrentRow() const
{
    if (m_rowIndex < 0 || m_rowIndex >= m_rowsCollected)
        return nullptr;
    return m_page + m_rowOffsets[(size_t)m_rowIndex];
}
