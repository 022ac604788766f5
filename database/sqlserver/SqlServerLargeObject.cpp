// text, ntext and image values: a 16-byte text pointer in the row names the
// root record of the value; roots and internal nodes list the data records
// below them, at most four levels deep. Each step is checked against its
// page; damage ends the value with what was delivered so far.
#include "database/sqlserver/SqlServerExtractor.h"

#include <algorithm>
#include <cstring>

namespace {

WORD Get16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

const int kTextPointerSize = 16;

} // namespace

int CSqlServerExtractor::OpenLargeObject(int)
{
    m_lobChunks = 0;
    m_lobBytes = 0;
    for (int i = 0; i < SQLSERVER_TREE_LEVELS; ++i)
        m_levelKind[i] = m_levelEntry[i] = m_levelCount[i] = m_levelIndex[i] = m_levelSlot[i] = 0;
    m_lobFinished = false;
    m_depth = -1;
    // Room for the terminator that text columns (while guessing) keep free.
    BYTE pointer[kTextPointerSize + 1] = {};
    int n = ReadColumnRaw(m_columnIndex, pointer, kTextPointerSize + 1);
    if (n < kTextPointerSize)
        return 0;
    m_lobWords[0] = Get32(pointer);
    m_lobWords[1] = Get32(pointer + 4);
    m_lobRootPage = Get32(pointer + 8);
    m_lobRootSlot = Get16(pointer + 14);
    m_lobPages.SetSize(0);
    return 1;
}

int CSqlServerExtractor::CloseLargeObject()
{
    m_lobPages.SetSize(0);
    return 1;
}

// Through the file set when the table is read through it (the file of the
// page being read), else from the volume.
int CSqlServerExtractor::ReadLargeObjectPage(int level, DWORD pageNumber)
{
    if (IsFileSetOpen())
        return ReadFilePage(m_fileIndex, pageNumber, m_levelPages[level].data());
    return ReadVolumePage(pageNumber, m_levelPages[level].data());
}

// The text record of a slot on a level's page: its offset and length, the
// length cut to the page. Null when there is none or it is no text record.
const BYTE* CSqlServerExtractor::LevelRecord(int level, int slot, int* offset, int* length)
{
    const BYTE* page = m_levelPages[level].data();
    int at = GetSlotRowOffset(page, slot);
    if (at == 0 || at + 16 > m_pageSize)
        return nullptr;
    if (Get16(page + at) != 0x0008)
        return nullptr;
    *offset = at;
    *length = std::min((int)Get16(page + at + 2), m_pageSize - at);
    return page + at;
}

int CSqlServerExtractor::DescendLargeObject(DWORD* pageNumber, int* slot)
{
    if (m_lobFinished)
        return 0;
    if (m_depth >= SQLSERVER_TREE_LEVELS - 1) {
        m_lobFinished = true;
        return 0;
    }
    int level = ++m_depth;
    if (!ReadLargeObjectPage(level, *pageNumber)) {
        m_lobFinished = true;
        return 0;
    }
    int at = 0, length = 0;
    const BYTE* record = LevelRecord(level, *slot, &at, &length);
    if (!record) {
        m_lobFinished = true;
        return 0;
    }
    int kind = Get16(record + 12);
    m_levelKind[level] = kind;
    m_levelSlot[level] = at;
    if (kind == 0)
        return 1;
    if (kind == 2 || kind == 4 || kind == 5) {
        int entrySize = kind == 2 ? 16 : 12;
        int first = kind == 2 ? 20 : 24;
        int count = Get16(record + 16);
        // The entries must lie inside the record, and the record inside the page.
        if (first + entrySize * count > (int)Get16(record + 2) || first + entrySize * count > length || count == 0) {
            m_lobFinished = true;
            return 0;
        }
        m_levelEntry[level] = at + first;
        m_levelCount[level] = count;
        m_levelIndex[level] = 0;
        const BYTE* entry = m_levelPages[level].data() + at + first;
        *pageNumber = Get32(entry + (kind == 2 ? 8 : 4));
        *slot = Get16(entry + (kind == 2 ? 14 : 10));
        if (!DescendLargeObject(pageNumber, slot))
            return 0;
        return m_levelKind[m_depth] == 3 ? 1 : 0;
    }
    return kind == 3 ? 1 : 0;
}

int CSqlServerExtractor::ReadLargeObject(BYTE* buffer, unsigned* length)
{
    if (length)
        *length = 0;
    if (m_lobFinished || !buffer || !length)
        return 0;
    DWORD page = m_lobRootPage;
    int slot = m_lobRootSlot;
    if (m_depth >= 0) {
        for (;;) {
            if (m_depth < 0) {
                m_lobFinished = true;
                return 0;
            }
            int kind = m_levelKind[m_depth];
            if (kind == 2 || kind == 4 || kind == 5) {
                int entrySize = kind == 2 ? 16 : 12;
                if (++m_levelIndex[m_depth] < m_levelCount[m_depth]) {
                    m_levelEntry[m_depth] += entrySize;
                    const BYTE* entry = m_levelPages[m_depth].data() + m_levelEntry[m_depth];
                    page = Get32(entry + (kind == 2 ? 8 : 4));
                    slot = Get16(entry + (kind == 2 ? 14 : 10));
                    break;
                }
                --m_depth;
            } else if (kind == 3) {
                --m_depth;
            } else {
                m_lobFinished = true;
                return 0;
            }
        }
    }
    if (!DescendLargeObject(&page, &slot))
        return 0;
    if (m_lobPages.ContainsLinear(page)) {
        m_lobFinished = true;
        return 0;
    }
    m_lobPages.Add(&page);
    int at = 0, recordLength = 0;
    const BYTE* record = LevelRecord(m_depth, slot, &at, &recordLength);
    if (!record) {
        m_lobFinished = true;
        return 0;
    }
    int kind = Get16(record + 12);
    int n = 0;
    if (kind == 0) {
        n = std::max(0, std::min((int)Get16(record + 14), m_pageSize - (at + 20)));
        std::memcpy(buffer, record + 20, (size_t)n);
        m_lobFinished = true;
    } else if (kind == 3) {
        int stored = Get16(record + 2);
        if (stored <= 14) {
            m_lobFinished = true;
            return 0;
        }
        n = std::max(0, std::min(stored - 14, m_pageSize - (at + 14)));
        std::memcpy(buffer, record + 14, (size_t)n);
        ++m_lobChunks;
    } else {
        m_lobFinished = true;
        return 0;
    }
    *length = (unsigned)n;
    m_lobBytes += (ULONGLONG)n;
    return 1;
}
