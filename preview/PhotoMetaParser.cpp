/*
 * Walks the directories, heaps, chunks and packets of a photo file through one reader, adding up
 * the data lengths they declare and noting names, flags and the largest picture size. Parse resets
 * the results, picks a walk from the first 32 bytes, then tries Leaf packets and JPEG segments
 * whatever came before. The walks share the stream position and the byte order in m_order, so code
 * that descends into nested data must put back what its caller still needs. Distance checks, depth
 * limits and a shared walk budget end data that refers back to itself. MeasureLength runs Parse,
 * and GetInfo copies the fields afterwards.
 */
#include "preview/PhotoMetaParser.h"

#include "engine/EntryReader.h"

#include <cstring>

namespace {
// Directory walks, heaps, chunks and packets of one file at most: nested
// data that refers back to itself ends here.
const int kMaxWalks = 4096;

bool Starts(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}
} // namespace

CPhotoMetaParser::CPhotoMetaParser() {}

CPhotoMetaParser::~CPhotoMetaParser() {}

// Works in both directions and includes the limit itself. The reference is normally the start of
// the structure that holds the offset; an offset of 200 MB from a TIFF base is refused.
bool CPhotoMetaParser::Near(LONGLONG target, LONGLONG reference) const
{
    LONGLONG d = target - reference;
    return (d < 0 ? -d : d) <= PHOTO_MAX_JUMP;
}

// The depth limit bounds one chain of nesting, but a directory can branch many times at each
// level. This count is shared by the walks of one Parse and bounds their sum: the 4,096th call
// passes and the next fails.
bool CPhotoMetaParser::Budget()
{
    return ++m_walks <= kMaxWalks;
}

// Negative targets, which the backward steps in ParseMakerNote can produce near the start of a
// file, become 0 instead of huge unsigned positions.
void CPhotoMetaParser::Seek(LONGLONG position)
{
    m_stream->Seek(position < 0 ? 0 : (ULONGLONG)position);
}

LONGLONG CPhotoMetaParser::Tell() const
{
    return (LONGLONG)m_stream->GetPosition();
}

size_t CPhotoMetaParser::Read(void* out, size_t n)
{
    return (size_t)m_stream->Read(out, n);
}

// Any order other than 0x4949 reads as big-endian, which Parse relies on for files that start with
// neither mark. The bytes 01 00 give 1 under 0x4949 and 256 otherwise. The buffer starts as zeros,
// so bytes missing at the end of the file count as 0.
WORD CPhotoMetaParser::Get2()
{
    BYTE b[2] = {};
    Read(b, 2);
    return m_order == 0x4949 ? (WORD)(b[0] | b[1] << 8) : (WORD)(b[0] << 8 | b[1]);
}

DWORD CPhotoMetaParser::Get4()
{
    BYTE b[4] = {};
    Read(b, 4);
    if (m_order == 0x4949)
        return (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
    return (DWORD)b[0] << 24 | (DWORD)b[1] << 16 | (DWORD)b[2] << 8 | b[3];
}

// Writes all 128 bytes of out, zero-filled behind the text, and keeps at most 127 characters. The
// stream moves on by the bytes read, so the caller has to reposition it.
void CPhotoMetaParser::ReadText(char* out, DWORD count)
{
    size_t n = count < 128 ? count : 128;
    char text[129] = {};
    Read(text, n);
    text[127] = 0;
    memcpy(out, text, 128);
}

// The reader stays in m_stream after the return, so it must outlive any later Parse or
// ReadUtf16Text call. The extra 1 % is integer division: 1000 becomes 1010, while 80 stays 80.
int CPhotoMetaParser::MeasureLength(CEntryReader* reader, ULONGLONG* length)
{
    if (!reader || !length)
        return 0;
    m_stream = reader;
    Parse();
    if (m_total == 0)
        return 0;
    *length = m_total + m_total / 100;
    return 1;
}

// Leaves info->m_length alone, so the caller fills that in. The names are copied at their full 128
// bytes.
void CPhotoMetaParser::GetInfo(CPhotoMetaInfo* info) const
{
    memcpy(info->m_make, m_make, sizeof m_make);
    memcpy(info->m_model, m_model, sizeof m_model);
    info->m_isDng = m_isDng;
    info->m_hasSonyPrivate = m_hasDngPrivate;
    info->m_isLeaf = m_isLeaf;
    info->m_width = m_maxWidth > 0 ? (DWORD)m_maxWidth : 0;
    info->m_height = m_maxHeight > 0 ? (DWORD)m_maxHeight : 0;
}

int CPhotoMetaParser::Parse()
{
    if (!m_stream)
        return 0;
    m_isDng = 0;
    m_make[0] = m_model[0] = 0;
    BYTE orderBytes[2] = {};
    // These two bytes come from the reader's current position while head is read from 0, so the
    // reader should stand at the start for both to describe the same file.
    Read(orderBytes, 2);
    m_order = (WORD)(orderBytes[0] << 8 | orderBytes[1]);
    const WORD fileOrder = m_order;
    m_total = 0;
    m_hasDngPrivate = m_isLeaf = 0;
    m_maxWidth = m_maxHeight = 0;
    m_walks = 0;
    m_ifds = 0;

    char head[33] = {};
    Seek(0);
    Read(head, 32);
    long doubled = -1;
    for (const char* pattern : {"MMMM", "IIII"}) {
        long at = FindBytes((const BYTE*)head, 32, (const BYTE*)pattern, 4);
        if (at >= 0 && (doubled < 0 || at < doubled))
            doubled = at;
    }
    // A doubled order mark takes precedence over the signatures below. At offset 0 it rules out
    // the TIFF walk; further in, the walk starts at 0 and ParseTiff still requires an order mark
    // there.
    if (doubled >= 0) {
        if (doubled > 0)
            ParseTiff(0);
    } else if (fileOrder != 0x4949 && fileOrder != 0x4D4D) {
        if (memcmp(head, "\0MRM", 4) == 0) {
            ParseMinolta();
        } else if (memcmp(head, "FUJIFILM", 8) == 0) {
            // The offset at 84 is read big-endian because m_order holds "FU" here. The TIFF header
            // lies 12 bytes into the JPEG: 2 for the start marker, 4 for the segment marker and
            // length, 6 for "Exif" and its two zeros.
            Seek(84);
            LONGLONG jpeg = (LONGLONG)Get4();
            ParseTiff(jpeg + 12);
        } else if (memcmp(head, "RIFF", 4) == 0) {
            Seek(0);
            ParseRiff(0);
        }
        // "DSC-Image" and "FOVb" files: nothing to walk.
    } else if (memcmp(head + 6, "HEAPCCDR", 8) != 0) {
        ParseTiff(0);
    }
    // These walks stop at once where their signature is absent, so they can run on every file.
    // Coming after the TIFF walk, a packet replaces the model found there, and its sizes are read
    // in the byte order the earlier walk left.
    Seek(8);
    ParseMos(0);
    Seek(3472);
    ParseMos(0);
    return ParseJpeg(0);
}

// Leaves the stream at the tag's value, where the callers go on reading. Values of up to 4 bytes
// lie in the entry itself: two 16-bit numbers stay inline, three take 6 bytes and are reached
// through an offset. Unknown types count as 1 byte each, and the 64-bit product keeps a huge count
// from wrapping.
void CPhotoMetaParser::ReadTagValue(LONGLONG base, int tag, int type, DWORD count)
{
    static const int kSize[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const int size = type >= 0 && type < 13 ? kSize[type] : 1;
    if ((ULONGLONG)count * size > 4) {
        const LONGLONG field = Tell();
        const LONGLONG target = base + (LONGLONG)Get4();
        if (!Near(target, base)) {
            Seek(field);
            return;
        }
        Seek(target);
    }
    const bool measured = tag == 256 || tag == 257 || tag == 279 || tag == 514 || tag == 40962 || tag == 40963;
    if (!measured || count > 1024)
        return;
    const LONGLONG start = Tell();
    // Each round overwrites value, so the last one read counts: strips of 280, 280, 280, 280 and
    // 80 add 80. Types other than 3, 4, 8 and 9 leave it at 0.
    const DWORD n = count < 768 ? count : 768;
    DWORD value = 0;
    for (DWORD i = 0; i < n; ++i) {
        switch (type) {
        case 3:
        case 8:
            value = Get2();
            break;
        case 4:
        case 9:
            value = Get4();
            break;
        case 5:
        case 10:
            Get4();
            Get4();
            break;
        case 1:
        case 2:
        case 6:
        case 7: {
            BYTE b;
            Read(&b, 1);
            break;
        }
        default:
            break;
        }
    }
    switch (tag) {
    case 279:
    case 514:
        m_total += value;
        break;
    case 256:
    case 40962:
        // A value of 0x80000000 or more turns negative in the cast and so cannot become the
        // maximum.
        if ((LONG)value > m_maxWidth)
            m_maxWidth = (LONG)value;
        break;
    default:
        if ((LONG)value > m_maxHeight)
            m_maxHeight = (LONG)value;
        break;
    }
    Seek(start);
}

// base is the position of the TIFF header and the origin of every offset inside it. Both order
// marks read the same in either byte order, so the order left by an earlier walk does not matter
// for the first Get2. The word after it is skipped without a comparison.
void CPhotoMetaParser::ParseTiff(LONGLONG base)
{
    if (base < 0)
        return;
    Seek(base);
    m_order = Get2();
    if (m_order != 0x4949 && m_order != 0x4D4D)
        return;
    Get2();
    // The first Get4 reads the offset of the first directory. After a complete walk ParseTiffIfd
    // leaves the stream behind the last entry, exactly where the offset of the next directory
    // lies, so the same Get4 follows the chain.
    for (int i = 0; i < 129; ++i) {
        const LONGLONG offset = (LONGLONG)Get4();
        if (offset == 0 || !Near(base + offset, base))
            break;
        Seek(base + offset);
        if (!ParseTiffIfd(base, 0))
            break;
    }
    // No offset is followed here: the directory is read from where the stream stands, which is
    // right behind the zero when a zero offset ended the chain.
    if (Starts(m_make, "Kodak") && !m_isDng)
        ParseTiffIfd(base, 0);
}

// Expects the stream at the entry count. A result of 1 means it now stands behind the last 12-byte
// entry; after 0 the position is unspecified and the caller must not read a next offset from it.
int CPhotoMetaParser::ParseTiffIfd(LONGLONG base, int depth)
{
    if (depth > PHOTO_MAX_DEPTH || ++m_ifds > PHOTO_MAX_IFDS || !Budget())
        return 0;
    const int entries = Get2();
    if (entries > 1024)
        return 0;
    for (int e = 0; e < entries; ++e) {
        const LONGLONG entry = Tell();
        const int tag = Get2();
        const int type = Get2();
        const LONG count = (LONG)Get4();
        if (count < 0)
            return 0;
        // The cases below depend on the stream position this call leaves, so it has to come first
        // even for tags it does not measure.
        ReadTagValue(base, tag, type, (DWORD)count);
        switch (tag) {
        case 271:
            ReadText(m_make, (DWORD)count);
            break;
        case 272:
            ReadText(m_model, (DWORD)count);
            break;
        case 330:
            if (count <= 1024)
                for (LONG i = 0; i < count; ++i) {
                    const LONGLONG sub = base + (LONGLONG)Get4();
                    if (!Near(sub, base))
                        break;
                    // The sub-directory walk moves the stream, so the place in the offset list is
                    // kept for the next round.
                    const LONGLONG next = Tell();
                    Seek(sub);
                    ParseTiffIfd(base, depth + 1);
                    Seek(next);
                }
            break;
        case 34310:
            ParseMos(depth + 1);
            break;
        case 34665: {
            const LONGLONG exif = base + (LONGLONG)Get4();
            if (Near(exif, base)) {
                Seek(exif);
                ParseExif(base, depth + 1);
            }
            break;
        }
        case 50706:
            m_isDng = 1;
            break;
        case 50740:
            if (count == 4 && type == 1) {
                m_hasDngPrivate = 1;
                const LONGLONG at = base + (LONGLONG)Get4();
                if (Near(at, base)) {
                    Seek(at);
                    ParseTiffIfd(base, depth + 1);
                }
            }
            break;
        default:
            break;
        }
        // Undoes whatever the value or a nested walk did to the position; entries are 12 bytes
        // each.
        Seek(entry + 12);
    }
    return 1;
}

// Unlike ParseTiffIfd, this counts against the walk budget but not the directory limit, and
// follows no next-directory offset.
void CPhotoMetaParser::ParseExif(LONGLONG base, int depth)
{
    if (depth > PHOTO_MAX_DEPTH || !Budget())
        return;
    const int entries = Get2();
    if (entries > 1024)
        return;
    for (int e = 0; e < entries; ++e) {
        const LONGLONG entry = Tell();
        const int tag = Get2();
        const int type = Get2();
        const DWORD count = Get4();
        ReadTagValue(base, tag, type, count);
        // The stream already stands at the first byte of the note, put there by ReadTagValue.
        if (tag == 37500)
            ParseMakerNote(base, depth + 1);
        Seek(entry + 12);
    }
}

// Reads 10 bytes to recognise the maker, then moves to where that maker's entry count lies: byte
// 12 for the group with a forced little-endian order, 8 for the Olympus group, 6 for "AOC" and 0
// for a note without a known prefix. Value offsets count from the TIFF base, except in Nikon
// notes, which carry a TIFF header of their own at byte 10.
void CPhotoMetaParser::ParseMakerNote(LONGLONG base, int depth)
{
    if (depth > PHOTO_MAX_DEPTH || !Budget())
        return;
    const WORD fileOrder = m_order;
    char head[11] = {};
    Read(head, 10);
    LONGLONG noteBase = base;
    const bool olympus = Starts(head, "OLYMP");
    if (Starts(head, "Nikon")) {
        noteBase = Tell();
        BYTE order[2] = {};
        Read(order, 2);
        m_order = (WORD)(order[0] << 8 | order[1]);
        Get2();
        const DWORD offset = Get4();
        if (offset < 8) {
            const LONGLONG back = noteBase - (LONGLONG)(8 - offset);
            if (back < 0 || !Near(back, noteBase)) {
                m_order = fileOrder;
                return;
            }
            Seek(back);
            noteBase = back;
        } else {
            // Eight bytes of the note's own header have been read, so they are taken off again: an
            // offset of 8 stays at the current position.
            const LONGLONG ahead = Tell() + (LONGLONG)offset - 8;
            if (!Near(ahead, noteBase)) {
                m_order = fileOrder;
                return;
            }
            Seek(ahead);
        }
    } else if (Starts(head, "FUJIFILM") || Starts(head, "SONY") || Starts(head, "Panasonic")) {
        m_order = 0x4949;
        Seek(Tell() + 2);
    } else if (olympus || Starts(head, "LEICA") || Starts(head, "Ricoh") || Starts(head, "EPSON")) {
        Seek(Tell() - 2);
    } else if (Starts(head, "AOC")) {
        Seek(Tell() - 4);
    } else {
        Seek(Tell() - 10);
    }
    const int entries = Get2();
    if (entries <= 100)
        for (int e = 0; e < entries; ++e) {
            const LONGLONG entry = Tell();
            const int tag = Get2();
            const int type = Get2();
            const DWORD count = Get4();
            ReadTagValue(noteBase, tag, type, count);
            if (olympus && tag >= 0x2000 && tag <= 0x20FF && !m_make[0])
                ParseTiffIfd(noteBase, depth + 1);
            Seek(entry + 12);
        }
    // The rest of the EXIF directory is in the file's order, so this must also run when the entry
    // count was refused; the early returns above restore it themselves.
    m_order = fileOrder;
}

// The word at 4 counts the bytes behind the first 8. With 72 there, end is 80, and a block at 8
// with 64 data bytes leads to 8 + 64 + 8 = 80, which ends the loop. Even an empty block advances
// by its 8-byte header.
void CPhotoMetaParser::ParseMinolta()
{
    Seek(4);
    const LONGLONG end = (LONGLONG)Get4() + 8;
    if (!Near(end, 8))
        return;
    LONGLONG block = 8;
    for (int i = 0; i < 129 && block < end; ++i) {
        Seek(block);
        const DWORD tag = Get4();
        const DWORD size = Get4();
        // The data of this block is a complete TIFF, so its first byte becomes the base.
        if (tag == 0x00545457)
            ParseTiff(Tell());
        const LONGLONG next = block + (LONGLONG)size + 8;
        if (!Near(next, 8))
            break;
        block = next;
    }
}

// The last 4 bytes of a heap hold the offset of its record table, counted, like the data offsets,
// from the start of the heap. The stream position on entry is the reference for the distance
// checks, so the caller has to be near the heap.
void CPhotoMetaParser::ParseCiff(LONGLONG offset, LONGLONG length, int depth)
{
    if (depth > PHOTO_MAX_DEPTH || !Budget())
        return;
    const LONGLONG reference = Tell();
    Seek(offset + length - 4);
    const LONGLONG table = (LONGLONG)Get4() + offset;
    if (!Near(table, reference))
        return;
    Seek(table);
    const int records = Get2();
    if (records > 100)
        return;
    for (int r = 0; r < records; ++r) {
        const LONGLONG record = Tell();
        int type = Get2();
        LONGLONG data, size;
        // With this bit set the data lies in the record itself, in the 8 bytes behind the type,
        // and there is no size or offset to read.
        if (type & 0x4000) {
            type &= 0x3FFF;
            data = record + 2;
            size = 8;
        } else {
            size = (LONGLONG)Get4();
            data = offset + (LONGLONG)Get4();
            if (!Near(data, reference))
                return;
        }
        if (type == 0x0032)
            type = 0x1032;
        if (type >> 8 == 0x28 || type >> 8 == 0x30) {
            Seek(data);
            ParseCiff(data, size, depth + 1);
        } else if (type == 0x080A) {
            // Make and model are two zero-terminated strings in a row: for "Canon" the length is 5
            // and the model starts at 6. The spare byte guarantees a terminator, and without a
            // zero in the 256 bytes read the model is left as it was.
            char names[257] = {};
            Seek(data);
            Read(names, 256);
            strncpy(m_make, names, 127);
            m_make[127] = 0;
            const size_t n = strnlen(names, 256);
            if (n + 1 < 256) {
                strncpy(m_model, names + n + 1, 127);
                m_model[127] = 0;
            }
        }
        Seek(record + 10);
    }
}

// Returns 1 for any file with the JPEG start marker, whether or not a segment held metadata. The
// walk ends at the first marker from FFD0 to FFDF, which includes the quantisation tables and the
// start of scan.
int CPhotoMetaParser::ParseJpeg(LONGLONG offset)
{
    Seek(offset);
    BYTE mark[2] = {};
    if (Read(mark, 2) != 2 || mark[0] != 0xFF || mark[1] != 0xD8)
        return 0;
    Read(mark, 2);
    for (int i = 0; i < 129 && mark[0] == 0xFF && mark[1] >> 4 != 0xD; ++i) {
        // Segment lengths are big-endian, but the previous segment's walks may have changed the
        // order. The length includes its own 2 bytes, hence the subtraction.
        m_order = 0x4D4D;
        const LONGLONG length = (LONGLONG)Get2() - 2;
        const LONGLONG data = Tell();
        BYTE order[2] = {};
        Read(order, 2);
        m_order = (WORD)(order[0] << 8 | order[1]);
        // For a CIFF segment this is the header size, so the heap starts that far into the data:
        // with "II", this word and "HEAPJPGM" it is 2 + 4 + 8 = 14.
        const LONGLONG header = (LONGLONG)Get4();
        // "HEAP" in either byte order.
        char heap[4] = {};
        Read(heap, 4);
        if (memcmp(heap, "HEAP", 4) == 0)
            ParseCiff(data + header, length - header, 0);
        // Skips the 6 bytes of an EXIF prefix. Segments of other kinds end in ParseTiff when no
        // order mark follows.
        ParseTiff(data + 6);
        Seek(data + length);
        if (Read(mark, 2) != 2)
            break;
    }
    return 1;
}

void CPhotoMetaParser::ParseRiff(int depth)
{
    if (depth > PHOTO_MAX_DEPTH || !Budget())
        return;
    m_order = 0x4949;
    char name[5] = {};
    if (Read(name, 4) != 4)
        return;
    const DWORD size = Get4();
    if (memcmp(name, "RIFF", 4) == 0 || memcmp(name, "LIST", 4) == 0) {
        const LONGLONG end = Tell() + (LONGLONG)size;
        char form[4];
        if (Read(form, 4) == 4)
            for (int i = 0; i < 129 && Tell() < end && m_walks < kMaxWalks; ++i) {
                const LONGLONG before = Tell();
                ParseRiff(depth + 1);
                // A child that hits the depth or budget limit returns without reading, and the
                // loop would otherwise repeat at the same position.
                if (Tell() <= before)
                    break;
            }
    } else {
        Seek(Tell() + (LONGLONG)size);
    }
}

// A packet is an 8-byte tag, a 40-byte name, a 4-byte size and the data, which may hold packets in
// turn. The entry position is restored at the end, so callers inside a directory lose nothing.
// Even a size of 0 moves on by the 52 header bytes.
void CPhotoMetaParser::ParseMos(int depth)
{
    if (depth > PHOTO_MAX_DEPTH)
        return;
    const LONGLONG save = Tell();
    for (;;) {
        if (!Budget())
            break;
        char tag[8] = {};
        if (Read(tag, 8) != 8 || memcmp(tag, "PKTS", 5) != 0)
            break;
        m_isLeaf = 1;
        strcpy(m_model, "Valeo");
        char name[41] = {};
        if (Read(name, 40) != 40)
            break;
        const DWORD size = Get4();
        const LONGLONG data = Tell();
        if (strcmp(name, "icc_camera_to_tone_matrix") == 0) {
            Seek(data + (LONGLONG)(size / 4) * 4);
        } else {
            // The nested call returns with the stream back at data, and the Seek then steps over
            // the whole packet.
            ParseMos(depth + 2);
            Seek(data + (LONGLONG)size);
        }
    }
    Seek(save);
}

// Returns the first match, or -1 when n is not positive or the pattern is longer than the buffer.
// Four bytes in 32 are tried up to position 28.
long CPhotoMetaParser::FindBytes(const BYTE* buffer, long length, const BYTE* pattern, long n)
{
    for (long p = 0; n > 0 && p <= length - n; ++p)
        if (memcmp(buffer + p, pattern, (size_t)n) == 0)
            return p;
    return -1;
}

// Needs the reader and byte order left by an earlier measure. Writes UTF-8, so 0x00E9 becomes C3
// A9.
void CPhotoMetaParser::ReadUtf16Text(LONGLONG offset, char* buffer, size_t size)
{
    if (!buffer || !size || !m_stream)
        return;
    Seek(offset);
    size_t n = 0;
    for (;;) {
        BYTE b[2];
        if (Read(b, 2) != 2)
            break;
        const unsigned c = m_order == 0x4949 ? (unsigned)(b[0] | b[1] << 8) : (unsigned)(b[0] << 8 | b[1]);
        // Keeps room for the longest form of 3 bytes plus the terminator, whatever the character
        // needs: a buffer of 4 takes one ASCII letter.
        if (!c || size - n < 4)
            break;
        if (c < 0x80) {
            buffer[n++] = (char)c;
        } else if (c < 0x800) {
            buffer[n++] = (char)(0xC0 | c >> 6);
            buffer[n++] = (char)(0x80 | (c & 0x3F));
        } else {
            buffer[n++] = (char)(0xE0 | c >> 12);
            buffer[n++] = (char)(0x80 | (c >> 6 & 0x3F));
            buffer[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    buffer[n] = 0;
}
