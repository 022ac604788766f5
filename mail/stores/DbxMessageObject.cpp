/*
 * Reads the text of one message by following a chain of blocks, each a 16-byte header with up to
 * 512 bytes of data behind it. ReadText, run by the constructor, finds how far the markers lie
 * from the real positions, sizes the buffer by the limit or by the sum MeasureChain gets from a
 * first walk, and then copies block after block. Both walks are bounded by a ChainGuard. When no
 * text results, m_text stays null and m_textLength 0; otherwise the object owns the buffer until
 * its destructor.
 */
#include "mail/stores/DbxMessageObject.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "engine/EntryReader.h"
#include "mail/stores/DbxNotices.h"
#include "platform/afx/AfxException.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace {

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

void Pump(CCancelPump* pump)
{
    if (pump)
        pump->PumpAndCheckCancel();
}

struct BlockHeader {
    DWORD marker, size, dataLength, next;
};

bool ReadHeader(CEntryReader* reader, DWORD position, BlockHeader& h)
{
    BYTE bytes[16];
    if (reader->ReadAt(bytes, position, sizeof bytes) != sizeof bytes)
        return false;
    h = {Le32(bytes), Le32(bytes + 4), Le32(bytes + 8), Le32(bytes + 12)};
    return true;
}

// A chain never holds more blocks than the file has 16-byte headers, and
// never visits a block twice.
class ChainGuard {
public:
    explicit ChainGuard(CEntryReader* reader) : m_limit(reader->GetSize() / 16 + 1) {}
    // The limit is tested first, so a full set takes no further position; insert then reports
    // false for a position already seen.
    bool Visit(DWORD position) { return m_visited.size() < m_limit && m_visited.insert(position).second; }

private:
    ULONGLONG m_limit;
    std::unordered_set<DWORD> m_visited;
};

bool HoldsAttachmentHeader(const char* block, size_t length)
{
    // The marks are in capitals, so the caller must convert the block to upper case before the
    // search.
    static const char* const kMarks[] = {"CONTENT-TYPE: APPLICATION/", "-DISPOSITION: ATTACHMENT;",
                                         "CONTENT-TYPE: MESSAGE/", "CONTENT-TYPE: IMAGE/"};
    std::string_view text(block, length);
    for (const char* mark : kMarks)
        if (text.find(mark) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

CDbxMessageObject::CDbxMessageObject(CEntryReader* reader, DWORD address, DWORD deleted, DWORD sizeLimit,
                                     DWORD wholeText, CCancelPump* pump)
{
    Clear();
    m_deleted = deleted;
    m_sizeLimit = sizeLimit;
    m_wholeText = wholeText;
    m_address = address;
    if (!reader) {
        DbxDebugLine("Error reading object from input stream !");
        return;
    }
    ReadText(reader, pump);
}

CDbxMessageObject::~CDbxMessageObject()
{
    MemFree(m_text);
}

void CDbxMessageObject::Clear()
{
    m_deleted = 0;
    m_sizeLimit = 0;
    m_wholeText = 0;
    m_address = 0;
    m_textLength = 0;
    m_text = nullptr;
}

ULONGLONG CDbxMessageObject::MeasureChain(CEntryReader* reader, DWORD shift, CCancelPump* pump) const
{
    ULONGLONG total = 0;
    ChainGuard guard(reader);
    DWORD position = m_address;
    while (guard.Visit(position)) {
        Pump(pump);
        BlockHeader h;
        if (!ReadHeader(reader, position, h))
            return 0;
        // A marker holds the block's position less the shift, so marker 512 in a block at 1024
        // fits a shift of 512.
        if (h.marker + shift != position) {
            DbxDebugLine("Wrong object marker !");
            break;
        }
        // A free block in a live read, or a live block in a deleted one, makes the whole chain
        // count as 0, and ReadText then gives no text.
        if ((h.size == kFreeBlockSize) != (m_deleted != 0))
            return 0;
        total += h.dataLength;
        if (h.dataLength == 0 || h.next == 0 || h.next + shift == 0)
            break;
        position = h.next + shift;
    }
    return total;
}

void CDbxMessageObject::ReadText(CEntryReader* reader, CCancelPump* pump)
{
    DWORD first;
    if (reader->ReadAt(&first, m_address, 4) != 4)
        return;
    first = Le32((const BYTE*)&first);
    // The unsigned difference also works for a marker above the address, since wrapping at 2^32
    // keeps multiples of 512 intact.
    if ((m_address - first) % 512 != 0)
        return;
    const DWORD shift = m_address - first;

    ULONGLONG total = m_sizeLimit ? m_sizeLimit : MeasureChain(reader, shift, pump);
    if (total == 0) {
        DbxDebugLine("No text found !");
        return;
    }
    // The text never exceeds what the file holds.
    total = std::min<ULONGLONG>(total, reader->GetSize());
    MemFree(m_text);
    m_text = nullptr;
    try {
        m_text = (char*)CheckedMalloc((size_t)total + 1);
    } catch (CMemoryException* e) {
        e->Delete();
        DbxNotice("Error allocating memory !");
        return;
    }
    // The zeros end the text behind the last copied byte. Free blocks need this, as MeasureChain
    // counts 16 bytes more for each than is copied.
    std::memset(m_text, 0, (size_t)total + 1);

    ULONGLONG copied = 0;
    bool stop = false;
    ChainGuard guard(reader);
    DWORD position = m_address;
    char block[1024];
    while (guard.Visit(position)) {
        Pump(pump);
        BlockHeader h;
        if (!ReadHeader(reader, position, h) || h.marker + shift != position)
            break;
        DWORD length = h.dataLength;
        const bool freeBlock = h.size == kFreeBlockSize;
        if (freeBlock) {
            if (length < 16)
                break;
            // The stored length of a free block includes 16 bytes that are not text: 19 stands for
            // 3 characters.
            length -= 16;
        }
        // Blocks are taken whole or not at all: with a total of 6, a second block of 4 bytes is
        // left out.
        if (length > kMaxBlockData || copied + length > total)
            break;
        std::memset(block, 0, sizeof block);
        if (reader->ReadAt(block, (ULONGLONG)position + kBlockHeaderSize, length) != length)
            break;
        // A zero byte would end the text at the strlen below, so zeros in free blocks become
        // spaces.
        if (freeBlock)
            std::replace(block, block + length, '\0', ' ');
        std::memcpy(m_text + copied, block, length);
        copied += length;
        // Set by the block before this one, so exactly one block behind the attachment header is
        // still copied.
        if (stop)
            break;
        if (!m_wholeText) {
            // Only the scratch copy changes; m_text already has the bytes in their own case.
            for (DWORD i = 0; i < length; ++i)
                block[i] = (char)std::toupper((unsigned char)block[i]);
            if (HoldsAttachmentHeader(block, length))
                stop = true;
        }
        if (m_sizeLimit && copied >= m_sizeLimit)
            break;
        if (h.dataLength == 0 || h.next == 0 || h.next + shift == 0)
            break;
        position = h.next + shift;
    }
    m_text[total] = '\0';
    m_textLength = (DWORD)std::strlen(m_text);
    if (m_textLength == 0) {
        MemFree(m_text);
        m_text = nullptr;
    }
}

void CDbxMessageObject::RemoveCarriageReturns()
{
    if (!m_text)
        return;
    // kept never passes i, so the text can be closed up in place.
    DWORD kept = 0;
    for (DWORD i = 0; i < m_textLength; ++i)
        if (m_text[i] != '\r')
            m_text[kept++] = m_text[i];
    m_text[kept] = '\0';
    m_textLength = kept;
}
