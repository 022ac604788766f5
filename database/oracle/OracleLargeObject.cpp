// Large objects of COracleExtractor: LONG and LONG RAW values in the row and
// its continuation pieces, CLOB, BLOB and NCLOB values behind a locator,
// inline or in chunk blocks. Chunks are delivered one at a time.
#include "database/DbValueHelpers.h"
#include "database/oracle/OracleBytes.h"
#include "database/oracle/OracleExtractor.h"
#include "engine/NtfsInode.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A locator has 36 bytes before its data or block list. The minimum of 40 leaves room for one
// block address, and it also refuses inline values shorter than 4 bytes.
const int kLocatorMin = 40;
const int kLocatorHead = 36;
const int kChunkId = 32;
// Data runs from byte 56 of a chunk block to 4 bytes before its end, which is 8132 bytes in a
// block of 8192.
const int kChunkData = 56;
// Locators listing this many blocks may go on in the blocks after the last one.
const int kListedBlocksMax = 12;

bool IsLastPieceFlag(int flag)
{
    return flag == 0x04 || flag == 0x06 || flag == 0xF4 || flag == 0x14;
}

bool IsWholeRowFlag(int flag)
{
    return flag == 0x2C || flag == 0x6C || flag == 0x0C || flag == 0x3C || flag == 0xAC || flag == 0x1C;
}

} // namespace

// Starts on the value of the current column, so the extractor must already stand on it. The type
// is remembered because ReadLargeObject picks its reader by it. Callers read until 0 comes back
// and then close.
int COracleExtractor::OpenLargeObject(int typeCode)
{
    m_lobType = typeCode;
    m_lobChunk = 0;
    m_lobBytes = 0;
    switch (typeCode) {
    case 5:
    case 8:
        return OpenLong();
    case 27:
    case 28:
    case 49:
        return ParseLobLocator();
    default:
        return 0;
    }
}

// Delivers the next chunk, or 0 at the end of the value and on failure alike. The buffer must hold
// as much as m_valueBuffer, which is the limit the readers apply.
int COracleExtractor::ReadLargeObject(BYTE* buffer, unsigned* length)
{
    if (!buffer || !length)
        return 0;
    buffer[0] = 0;
    *length = 0;
    switch (m_lobType) {
    case 5:
    case 8:
        return ReadLongChunk(buffer, length);
    case 27:
    case 49:
        return ReadLobText(buffer, length);
    case 28:
        return ReadLobBytes(buffer, length);
    default:
        return 0;
    }
}

int COracleExtractor::CloseLargeObject()
{
    ClearVisitedBlocks();
    m_lobBlocks.clear();
    m_longInFirstPiece = 0;
    return 1;
}

void COracleExtractor::ClearVisitedBlocks()
{
    m_visitedBlocks.SetSize(0);
}

// Decides between inline data and a block list by byte 35 of the locator. A NULL, a value reaching
// the end of the page data or a locator under 40 bytes is refused.
int COracleExtractor::ParseLobLocator()
{
    m_lobInline = 0;
    m_lobBlocks.clear();
    if (m_rowIndex < 0 || m_rowOffset < 0 || m_rowOffset >= m_pageDataEnd || m_page[m_rowOffset] == 0xFF)
        return 0;
    int data = 0, stored = 0;
    if (!GetValueSizes(m_rowOffset, &data, &stored) || m_rowOffset + stored >= m_pageDataEnd)
        return 0;
    if (data < kLocatorMin)
        return 0;
    const BYTE* locator = m_page + m_rowOffset + (stored - data);
    m_lobInline = locator[35] == 1 ? 1 : 0;
    if (m_lobInline)
        return 1;
    // A locator of 48 bytes lists (48 - 36) / 4 = 3 blocks; leftover bytes short of a full address
    // are dropped.
    int count = (data - kLocatorHead) / 4;
    for (int i = 0; i < count; ++i)
        m_lobBlocks.push_back(orabytes::Get32(locator + kLocatorHead + 4 * i, 2));
    return 1;
}

// Returns a pointer into the page or into m_textBuffer, so a chunk has to be used before the next
// one is read. Null ends the value.
const BYTE* COracleExtractor::NextLobChunk(unsigned* length)
{
    *length = 0;
    if (m_lobInline) {
        // An inline value is a single chunk, and the counter set to 1 below ends the next call
        // here.
        if (m_lobChunk > 0 || m_rowOffset < 0 || m_rowOffset >= m_pageDataEnd)
            return nullptr;
        int data = 0, stored = 0;
        if (!GetValueSizes(m_rowOffset, &data, &stored) || m_rowOffset + stored >= m_pageDataEnd ||
            data < kLocatorHead)
            return nullptr;
        *length = (unsigned)(data - kLocatorHead);
        m_lobBytes += *length;
        m_lobChunk = 1;
        return m_page + m_rowOffset + (stored - data) + kLocatorHead;
    }
    int count = (int)m_lobBlocks.size();
    if (count == 0 || (m_lobChunk >= count && count < kListedBlocksMax))
        return nullptr;
    // With 12 listed blocks, chunk 12 is the block after the last listed one and chunk 13 the one
    // after that. This goes on until a block can't be read or has another id.
    DWORD address = m_lobChunk < count ? m_lobBlocks[(size_t)m_lobChunk]
                                       : m_lobBlocks[(size_t)count - 1] + (DWORD)(m_lobChunk - count) + 1;
    // Reading a chunk block must not disturb the record count of the page that holds the row, so
    // it is kept across the read.
    int records = m_recordsInPage;
    ULONGLONG position = 0;
    bool read = PageNumberToPos(address, &position) &&
                ReadObjectBytes(m_textBuffer.data(), position, m_pageSize) == m_pageSize;
    m_recordsInPage = records;
    if (!read)
        return nullptr;
    DWORD id = 0;
    std::memcpy(&id, m_textBuffer.data() + kChunkId, 4);
    // The first chunk sets the id that later chunks must carry. The four bytes are compared as
    // stored, so byte order plays no part.
    if (m_lobChunk == 0)
        m_lobId = id;
    else if (id != m_lobId)
        return nullptr;
    *length = (unsigned)(m_pageSize - 60);
    m_lobBytes += *length;
    ++m_lobChunk;
    return m_textBuffer.data() + kChunkData;
}

int COracleExtractor::ReadLobBytes(BYTE* buffer, unsigned* length)
{
    unsigned n = 0;
    const BYTE* chunk = NextLobChunk(&n);
    if (!chunk)
        return 0;
    n = std::min<unsigned>(n, (unsigned)m_valueBuffer.size());
    // A move and not a plain copy, which stays correct if the buffer overlaps the chunk.
    std::memmove(buffer, chunk, n);
    *length = n;
    return 1;
}

// Converts a chunk of two-byte units to text. The conversion reads from a copy, so writing the
// output can't change units not yet converted.
int COracleExtractor::ReadLobText(BYTE* buffer, unsigned* length)
{
    unsigned n = 0;
    const BYTE* chunk = NextLobChunk(&n);
    if (!chunk)
        return 0;
    // The output holds twice the units and the terminator: n bytes and one.
    n = std::min<unsigned>(n, (unsigned)m_valueBuffer.size() - 2) & ~1u;
    int written = 0;
    // For type 27 the first byte of each chunk decides the order: 41 00 is read low byte first, 00
    // 41 high byte first, both giving A. Type 49 is read high byte first in either case.
    if (m_lobType == 27 && n > 0 && chunk[0] != 0) {
        std::vector<WCHAR> wide(n / 2 + 1);
        for (unsigned i = 0; i < n / 2; ++i)
            wide[i] = (WCHAR)(chunk[2 * i] | chunk[2 * i + 1] << 8);
        written = WideToAnsi((char*)buffer, wide.data(), (int)(n / 2));
    } else {
        std::vector<BYTE> copy(chunk, chunk + n);
        written = Utf16BeToAnsi((char*)buffer, copy.data(), (int)n);
    }
    *length = (unsigned)std::max(written, 0);
    return 1;
}

// A value in a whole row needs no chain. Otherwise the head piece must name a next piece, and the
// visited list starts empty for this value.
int COracleExtractor::OpenLong()
{
    m_lobChunk = 0;
    m_lobBytes = 0;
    m_longInFirstPiece = 0;
    if (IsWholeRowFlag(m_headFlag)) {
        m_longDone = 0;
        return 1;
    }
    if (m_firstPieceNext == 0)
        return 0;
    m_nextPieceBlock = m_firstPieceNext;
    ClearVisitedBlocks();
    m_longDone = 0;
    // Still on the head piece, holding every column of the record.
    m_longInFirstPiece = m_rowFlag == m_headFlag && m_pieceColumns == m_columnCount ? 1 : 0;
    return 1;
}

// Reads the value at the current offset and returns its length, cut to maxLength if that is
// positive. NULL, unreadable and empty values all give 0.
int COracleExtractor::ReadPieceValue(BYTE* out, int maxLength)
{
    if (out)
        out[0] = 0;
    if (m_rowOffset < 0 || m_rowOffset >= m_pageDataEnd || m_page[m_rowOffset] == 0xFF)
        return 0;
    int data = 0, stored = 0;
    if (!GetValueSizes(m_rowOffset, &data, &stored) || m_rowOffset + stored >= m_pageDataEnd)
        return 0;
    int n = maxLength > 0 ? std::min(data, maxLength) : data;
    if (out && n > 0)
        std::memcpy(out, m_page + m_rowOffset + (stored - data), (size_t)n);
    return n;
}

// Gives a whole row's value in one chunk, or a chained value piece by piece, beginning with the
// head piece if it holds the column.
int COracleExtractor::ReadLongChunk(BYTE* buffer, unsigned* length)
{
    *length = 0;
    if (m_longDone)
        return 0;
    if (IsWholeRowFlag(m_headFlag)) {
        if (GetColumnStorageSize(m_columnIndex) > m_pageSize)
            return 0;
        // ReadColumnRaw moves the column position. Putting it back lets the caller continue from
        // the column it opened.
        int index = m_columnIndex, piece = m_pieceColumnIndex, offset = m_rowOffset;
        int n = ReadColumnRaw(m_columnIndex, buffer, m_pageSize + 1);
        m_columnIndex = index;
        m_pieceColumnIndex = piece;
        m_rowOffset = offset;
        m_longDone = 1;
        m_lobChunk = 1;
        m_lobBytes = (ULONGLONG)n;
        *length = (unsigned)n;
        return 1;
    }
    // Marks the value as done, so that further calls return 0 without touching the chain again.
    auto end = [this]() {
        EndColumns();
        m_longDone = 1;
        return 0;
    };
    if (m_lobChunk == 0 && m_longInFirstPiece) {
        buffer[0] = 0;
        if (m_rowOffset < 0 || m_rowOffset >= m_pageDataEnd)
            return 0;
        int data = 0, stored = 0;
        // A value of a full page size or more is refused, which leaves room for the zero written
        // behind the data.
        if (m_page[m_rowOffset] == 0xFF || !GetValueSizes(m_rowOffset, &data, &stored) ||
            m_rowOffset + stored >= m_pageDataEnd || data >= m_pageSize)
            return end();
        int n = ReadColumnRaw(m_columnIndex, buffer, m_pageSize);
        buffer[n] = 0;
        ++m_lobChunk;
        m_lobBytes += (ULONGLONG)n;
        *length = (unsigned)n;
        return 1;
    }
    // The chain of continuation pieces.
    DWORD next = m_nextPieceBlock;
    // A chain such as 61, 62, 61 stops here at the second 61; without the visited list it would go
    // round without end.
    if (next == 0 || m_visitedBlocks.ContainsLinear(next)) {
        m_longDone = 1;
        return 0;
    }
    if (m_visitedBlocks.Insert(next) < 0)
        return end();
    if (!LoadNextPiece())
        return end();
    const OracleRowFlag* f = FindOracleRowFlag((BYTE)m_rowFlag);
    if (!f || (f->role != ORACLE_ROLE_LAST && f->role != ORACLE_ROLE_MIDDLE))
        return end();
    // Set before the value is read: this piece is still delivered, and the next call finds the
    // end.
    if (IsLastPieceFlag(m_rowFlag))
        m_longDone = 1;
    int n = ReadPieceValue(buffer, (int)m_valueBuffer.size() - 1);
    if (n <= 0) {
        EndColumns();
        m_longDone = 1;
        return 0;
    }
    ++m_lobChunk;
    m_lobBytes += (ULONGLONG)n;
    *length = (unsigned)n;
    return 1;
}
