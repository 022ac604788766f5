/*
 * Finds where an ARJ archive ends by stepping from header to header without unpacking any member.
 * CArjHeader::Read checks one header and moves the caller's position; MeasureArjSource calls it
 * for the main header, then for each member, and adds the member's packed size. The byte source
 * interface lets the same walk run over an entry reader or over memory.
 */
#include "archives/ArjMeasure.h"

#include "archives/Crc32.h"
#include "engine/EntryReader.h"

#include <cstring>

namespace {
WORD Le16(const BYTE* p) { return (WORD)(p[0] | p[1] << 8); }
DWORD Le32(const BYTE* p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }

// Adapts the reader's argument order to the interface; the reader is borrowed and must outlive
// this object.
class EntryReaderSource : public IArjByteSource {
public:
    explicit EntryReaderSource(CEntryReader* reader) : m_reader(reader) {}
    size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) override
    {
        return m_reader->ReadAt(buffer, offset, count);
    }

private:
    CEntryReader* m_reader;
};
}

bool IsArjHeaderId(const BYTE* bytes) { return bytes && Le16(bytes) == kArjHeaderId; }

// The position grows by the bytes actually read, so after a failure it tells how far the header
// could be followed. The fields are valid only after READ_OK.
CArjHeader::Result CArjHeader::Read(IArjByteSource& source, ULONGLONG& position)
{
    BYTE head[4];
    size_t got = source.ReadAt(position, head, 4);
    position += got;
    if (got != 4)
        return READ_FAILED;
    m_headerId = Le16(head);
    m_basicSize = Le16(head + 2);
    if (m_headerId != kArjHeaderId || m_basicSize > kArjMaxBasicSize)
        return READ_FAILED;
    // The end header is just the id and a zero size, with no CRC to check.
    if (m_basicSize == 0)
        return READ_END;
    m_basic.assign(m_basicSize, '\0');
    got = source.ReadAt(position, &m_basic[0], m_basicSize);
    position += got;
    if (got != m_basicSize)
        return READ_FAILED;
    BYTE crc[4];
    got = source.ReadAt(position, crc, 4);
    position += got;
    if (got != 4 || Le32(crc) != UpdateCrc32(0, m_basic.data(), m_basic.size()))
        return READ_FAILED;
    const BYTE* b = (const BYTE*)m_basic.data();
    // The fixed fields reach up to offset 29, so a shorter header cannot hold them.
    if (m_basicSize < 30)
        return READ_FAILED;
    m_firstHeaderSize = b[0];
    m_version = b[1];
    m_minVersion = b[2];
    m_hostOs = b[3];
    m_flags = b[4];
    m_method = b[5];
    m_fileType = b[6];
    m_dateTime = Le32(b + 8);
    m_compressedSize = Le32(b + 12);
    m_originalSize = Le32(b + 16);
    m_fileCrc = Le32(b + 20);
    m_fileSpecPosition = Le16(b + 24);
    m_accessMode = Le16(b + 26);
    m_hostData = Le16(b + 28);
    m_name.clear();
    m_comment.clear();
    // The name starts right after the fixed part, whose size the header gives itself, and the
    // comment follows the name's NUL. A size beyond the basic header leaves both empty.
    if (m_firstHeaderSize <= m_basicSize) {
        size_t at = m_firstHeaderSize;
        size_t end = m_basic.find('\0', at);
        if (end == std::string::npos)
            end = m_basic.size();
        m_name = m_basic.substr(at, end - at);
        if (end < m_basic.size()) {
            size_t c = m_basic.find('\0', end + 1);
            if (c == std::string::npos)
                c = m_basic.size();
            m_comment = m_basic.substr(end + 1, c - end - 1);
        }
    }
    // Extended headers: each size, its bytes and their CRC-32.
    for (;;) {
        BYTE size[2];
        got = source.ReadAt(position, size, 2);
        position += got;
        if (got != 2)
            return READ_FAILED;
        WORD n = Le16(size);
        if (!n)
            break;
        // The size does not count the 4 CRC bytes: for n = 10, 14 bytes are skipped and the probe
        // reads the one at position + 13.
        ULONGLONG skip = (ULONGLONG)n + 4;
        BYTE last;
        // The bytes must be there.
        if (source.ReadAt(position + skip - 1, &last, 1) != 1)
            return READ_FAILED;
        position += skip;
    }
    return READ_OK;
}

bool MeasureArjSource(IArjByteSource& source, ULONGLONG* length, char* name, size_t nameSize)
{
    if (length)
        *length = 0;
    if (name && nameSize)
        name[0] = 0;
    ULONGLONG position = 0;
    CArjHeader main;
    if (main.Read(source, position) != CArjHeader::READ_OK) {
        if (length)
            *length = position;
        return false;
    }
    if (name && nameSize) {
        size_t n = main.m_name.size() < nameSize - 1 ? main.m_name.size() : nameSize - 1;
        memcpy(name, main.m_name.data(), n);
        name[n] = 0;
    }
    // The end moves only past a header whose data is there too, so a broken or cut-off member
    // stays outside the length and the result is still true.
    ULONGLONG end = position;
    for (;;) {
        CArjHeader header;
        ULONGLONG at = end;
        CArjHeader::Result r = header.Read(source, at);
        if (r == CArjHeader::READ_END) {
            end = at;
            break;
        }
        if (r != CArjHeader::READ_OK)
            break;
        // Added in 64 bits. With a header ending at 200 and 100 packed bytes, byte 299 is probed
        // and the end becomes 300.
        ULONGLONG next = at + header.m_compressedSize;
        // The member's data must be there.
        BYTE last;
        if (header.m_compressedSize && source.ReadAt(next - 1, &last, 1) != 1)
            break;
        end = next;
    }
    if (length)
        *length = end;
    return true;
}

bool MeasureArjArchive(CEntryReader* reader, ULONGLONG* length, char* name, size_t nameSize)
{
    if (length)
        *length = 0;
    if (!reader)
        return false;
    reader->Seek(0);
    EntryReaderSource source(reader);
    bool ok = MeasureArjSource(source, length, name, nameSize);
    // Leaves the reader just past the archive, or where the main header failed.
    if (length)
        reader->Seek(*length);
    return ok;
}
