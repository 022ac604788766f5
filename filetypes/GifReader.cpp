/*
 * Walks a GIF from its signature to the trailer and counts the bytes taken, which gives the length
 * of the file. GIFRead reads the headers, skips extensions and has CGifWalk decode images, since
 * the decoding shows whether the data hold together. The decoder pulls data blocks through
 * ReadGifDataBlock, which adds to the same count as the walk. The pixels are dropped after each
 * image; the count and a completeness result are what the caller gets.
 */
#include "filetypes/GifReader.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <cstring>
#include <memory>
#include <new>

namespace {
const int kTableSize = CGifLzwDecoder::TABLE_SIZE;
const int kStackSize = CGifLzwDecoder::STACK_SIZE;
const int kWindowSize = CGifLzwDecoder::WINDOW_SIZE;

WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// One walk: the byte count, the colour map and the decoder of the image
// being decoded.
class CGifWalk {
public:
    // The decoder is handed m_bytes and m_count by reference, so both are declared before it and
    // the walk has to stay where it was built.
    explicit CGifWalk(CEntryReader* reader) : m_bytes(reader), m_decoder(m_bytes, m_count) {}

    CStructureBytes m_bytes;
    DWORD m_count = 0;
    BYTE m_map[256 * 4] = {};
    CGifLzwDecoder m_decoder;

    bool ReadColorTable(int entries)
    {
        for (int i = 0; i < entries; ++i) {
            BYTE rgb[3];
            if (m_bytes.Read(rgb, 3) != 3)
                return false;
            // Entries past the map are still read and counted, because the stream position must
            // reach the end of the table.
            if (i < 256)
                memcpy(&m_map[i * 4], rgb, 3);
            m_count += 3;
        }
        return true;
    }

    bool ReadImage(BYTE* pixels, int w, int h, bool interlaced)
    {
        BYTE n;
        if (!m_bytes.ReadByte(n))
            return false;
        ++m_count;
        if (n >= 13 || m_decoder.Init(n) < 0)
            return false;
        int x = 0, y = 0, pass = 0;
        static const int kStep[4] = {8, 8, 4, 2};
        static const int kStart[4] = {0, 4, 2, 1};
        while (y < h) {
            int v = m_decoder.Next();
            // Data that run out early end this picture but do not make the image fail.
            if (v < 0)
                break;
            // The first code after a start or a clear comes back unexpanded, so it can exceed the
            // 256 entries of the map.
            if (v > 255)
                return false;
            BYTE* p = pixels + ((size_t)y * w + x) * 3;
            p[0] = m_map[v * 4];
            p[1] = m_map[v * 4 + 1];
            p[2] = m_map[v * 4 + 2];
            if (++x < w)
                continue;
            x = 0;
            if (!interlaced) {
                ++y;
                continue;
            }
            // Interlaced rows come in four passes. For a height of 10 the order is 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9. The inner loop skips passes that have no row in a low
            // picture.
            y += kStep[pass];
            while (y >= h && pass < 3)
                y = kStart[++pass];
            if (y >= h)
                break;
        }
        // The extra call lets the decoder meet the end code and drain the blocks up to the
        // zero-length one. Otherwise GIFRead would take what is left of the image data for the
        // next block type and stop with too small a count.
        m_decoder.Next();
        return true;
    }
};
}

// Returns the data length, 0 at the terminator or when no length byte can be read, and -1 for a
// block cut short. The length byte is counted too. The buffer must hold 255 bytes.
int ReadGifDataBlock(CStructureBytes& bytes, DWORD& count, BYTE* buffer)
{
    BYTE length;
    if (!bytes.ReadByte(length))
        return 0;
    ++count;
    if (!length)
        return 0;
    if (bytes.Read(buffer, length) != length)
        return -1;
    count += length;
    return length;
}

// The caller has already taken the label. Extensions are chains of data blocks, so one with an
// unknown label can be skipped the same way.
void SkipGifExtension(CStructureBytes& bytes, DWORD& count)
{
    BYTE block[256];
    while (ReadGifDataBlock(bytes, count, block) > 0) {
    }
}

CGifLzwDecoder::CGifLzwDecoder(CStructureBytes& bytes, DWORD& count) : m_bytes(bytes), m_count(count) {}

// With position and limit both 0 the first ReadCode loads a block at once. A last byte of 2 makes
// it carry over the two zeroed bytes at the front of the window.
void CGifLzwDecoder::InitCodes()
{
    m_bitPosition = 0;
    m_lastBit = 0;
    m_done = false;
    m_lastByte = 2;
    memset(m_window, 0, sizeof m_window);
}

int CGifLzwDecoder::ReadCode(int bits)
{
    if (m_bitPosition + bits >= m_lastBit) {
        if (m_done)
            return m_bitPosition < m_lastBit ? -1 : 0;
        // The last two bytes move to the front, so a code can span two blocks. After a full block
        // the limit is bit 2056; a 9-bit code at bit 2050 then continues at 2050 - 2056 + 16 = 10,
        // which is bit 2 of the second carried byte.
        m_window[0] = m_window[m_lastByte - 2];
        m_window[1] = m_window[m_lastByte - 1];
        int length = (BYTE)ReadGifDataBlock(m_bytes, m_count, m_window + 2);
        if (!length)
            m_done = true;
        m_lastByte = 2 + length;
        m_bitPosition = m_bitPosition - m_lastBit + 16;
        m_lastBit = (2 + length) * 8;
    }
    // At most 13 bits from a bit offset below 8: three bytes hold them.
    int at = m_bitPosition / 8;
    if (at + 2 >= kWindowSize || bits > 16)
        return -1;
    DWORD v = m_window[at] | (DWORD)m_window[at + 1] << 8 | (DWORD)m_window[at + 2] << 16;
    int code = (int)(v >> (m_bitPosition % 8) & ((1u << bits) - 1));
    m_bitPosition += bits;
    return code;
}

void CGifLzwDecoder::ResetTables()
{
    for (int i = 0; i < kTableSize; ++i) {
        m_prefix[i] = 0;
        m_suffix[i] = i < m_clear ? (BYTE)i : 0;
    }
    // For a start size of 8 the codes have 9 bits, the limit is 512 and the first free entry is
    // 258.
    m_codeSize = m_initialSize + 1;
    m_codeLimit = 2 * m_clear;
    m_nextCode = m_clear + 2;
    m_top = 0;
}

int CGifLzwDecoder::Init(int n)
{
    if (n > 12)
        return -1;
    m_initialSize = n;
    m_clear = 1 << n;
    m_end = m_clear + 1;
    // The tables are built from m_initialSize and m_clear, so those are set first. The bit window
    // is emptied as well, because an image starts its own chain of blocks.
    ResetTables();
    InitCodes();
    m_fresh = true;
    return 0;
}

bool CGifLzwDecoder::Push(int value)
{
    if (m_top >= kStackSize)
        return false;
    m_stack[m_top++] = (BYTE)value;
    return true;
}

int CGifLzwDecoder::Next()
{
    // The first code has no predecessor, so it is returned as it is and adds no table entry. A
    // negative value or one above 255 is left for ReadImage to handle.
    if (m_fresh) {
        m_fresh = false;
        int code;
        do
            code = ReadCode(m_codeSize);
        while (code == m_clear);
        m_firstCode = m_previousCode = code;
        return code;
    }
    // An expanded string is handed out one index per call before another code is read.
    if (m_top > 0)
        return m_stack[--m_top];
    for (;;) {
        int code = ReadCode(m_codeSize);
        if (code < 0)
            return code;
        if (code == m_clear) {
            ResetTables();
            m_firstCode = m_previousCode = ReadCode(m_codeSize);
            return m_firstCode;
        }
        if (code == m_end) {
            // The code reader may already have met the terminator.
            BYTE block[256];
            int r = 0;
            while (!m_done && (r = ReadGifDataBlock(m_bytes, m_count, block)) > 0) {
            }
            m_done = true;
            if (r < 0)
                return -2;
        }
        int incode = code;
        // A code not yet in the table stands for the previous string plus its first index. Codes
        // beyond the next free entry are treated alike here, whereas CGifLzwReader refuses them.
        if (code >= m_nextCode) {
            if (!Push(m_firstCode))
                return -1;
            code = m_previousCode;
        }
        while (code >= m_clear) {
            // A start size of 12 gives 13-bit codes beyond the tables.
            if (code >= kTableSize)
                return -1;
            if (!Push(m_suffix[code]))
                return -1;
            // An entry can name itself: if code 259 is taken while m_nextCode is 258, the
            // following step stores entry 259 with prefix 259. Following that link would never
            // reach a root.
            if (m_prefix[code] == code)
                return -1;
            code = m_prefix[code];
        }
        // m_previousCode is negative when the data ended right after a clear code, so the root is
        // checked before it serves as an index.
        if (code < 0 || code >= kTableSize)
            return -1;
        m_firstCode = m_suffix[code];
        if (!Push(m_firstCode))
            return -1;
        // A full table gets no more entries and the width stays as it is; later codes go on using
        // the old entries until a clear code comes.
        if (m_nextCode < kTableSize) {
            m_prefix[m_nextCode] = m_previousCode;
            m_suffix[m_nextCode] = (BYTE)m_firstCode;
            ++m_nextCode;
            if (m_nextCode >= m_codeLimit && m_codeLimit < kTableSize) {
                m_codeLimit *= 2;
                ++m_codeSize;
            }
        }
        m_previousCode = incode;
        if (m_top > 0)
            return m_stack[--m_top];
    }
}

bool CGifSignature::Read(CStructureBytes& bytes)
{
    BYTE b[6];
    if (bytes.Read(b, 6) != 6)
        return false;
    memcpy(m_signature, b, 3);
    memcpy(m_version, b + 3, 3);
    return true;
}

bool CGifSignature::IsValid() const
{
    return memcmp(m_signature, "GIF", 3) == 0 &&
           (memcmp(m_version, "87a", 3) == 0 || memcmp(m_version, "89a", 3) == 0);
}

// Needs six readable bytes at header.
bool CGifSignature::IsValid(const BYTE* header)
{
    if (!header)
        return false;
    CGifSignature s;
    memcpy(s.m_signature, header, 3);
    memcpy(s.m_version, header + 3, 3);
    return s.IsValid();
}

bool CGifScreenDescriptor::Read(CStructureBytes& bytes)
{
    BYTE b[7];
    if (bytes.Read(b, 7) != 7)
        return false;
    m_width = Le16(b);
    m_height = Le16(b + 2);
    m_packed = b[4];
    m_background = b[5];
    m_aspect = b[6];
    return true;
}

bool CGifImageDescriptor::Read(CStructureBytes& bytes)
{
    BYTE b[9];
    if (bytes.Read(b, 9) != 9)
        return false;
    m_left = Le16(b);
    m_top = Le16(b + 2);
    m_width = Le16(b + 4);
    m_height = Le16(b + 6);
    m_packed = b[8];
    return true;
}

bool CGifGraphicControlBlock::Read(CStructureBytes& bytes)
{
    BYTE b[5];
    if (bytes.Read(b, 5) != 5)
        return false;
    m_blockSize = b[0];
    m_packed = b[1];
    m_delay = Le16(b + 2);
    m_transparentIndex = b[4];
    return true;
}

bool CGifPlainTextBlock::Read(CStructureBytes& bytes)
{
    BYTE b[13];
    if (bytes.Read(b, 13) != 13)
        return false;
    m_blockSize = b[0];
    m_left = Le16(b + 1);
    m_top = Le16(b + 3);
    m_width = Le16(b + 5);
    m_height = Le16(b + 7);
    m_cellWidth = b[9];
    m_cellHeight = b[10];
    m_foreground = b[11];
    m_background = b[12];
    return true;
}

bool CGifApplicationBlock::Read(CStructureBytes& bytes)
{
    BYTE b[12];
    if (bytes.Read(b, 12) != 12)
        return false;
    m_blockSize = b[0];
    memcpy(m_identifier, b + 1, 8);
    memcpy(m_authentication, b + 9, 3);
    return true;
}

int GIFRead(CEntryReader* reader, DWORD* length)
{
    if (!reader)
        return 0;
    auto walk = std::make_unique<CGifWalk>(reader);
    CStructureBytes& bytes = walk->m_bytes;
    CGifSignature signature;
    CGifScreenDescriptor screen;
    if (!signature.Read(bytes) || !signature.IsValid() || !screen.Read(bytes))
        return 0;
    // Six signature bytes and seven of the screen descriptor; the structures' Read methods do not
    // count for themselves.
    walk->m_count = 13;
    if (screen.HasGlobalColorTable() && !walk->ReadColorTable(screen.GlobalColorTableSize()))
        return 0;
    // Used where the count is worth reporting, even for a bad image. The plain returns of 0 leave
    // *length untouched, so callers set it to 0 beforehand.
    auto finish = [&](int result) {
        if (length)
            *length = walk->m_count;
        return result;
    };
    for (;;) {
        BYTE block;
        if (!bytes.ReadByte(block))
            return 0;
        ++walk->m_count;
        if (block == 0x3B)
            return finish(1);
        if (block == 0x21) {
            BYTE label;
            if (!bytes.ReadByte(label))
                return 0;
            ++walk->m_count;
            SkipGifExtension(bytes, walk->m_count);
            continue;
        }
        // An unknown block type ends the walk as complete, with that byte included in the count.
        if (block != 0x2C)
            return finish(1);
        CGifImageDescriptor image;
        if (!image.Read(bytes))
            return 0;
        walk->m_count += 9;
        if (image.HasLocalColorTable() && !walk->ReadColorTable(image.LocalColorTableSize()))
            return 0;
        int w = image.m_width, h = image.m_height;
        // Any size up to the side limit: a picture of a few pixels takes
        // fewer bytes than its header and tables.
        if (w < 1 || w > GIF_MAX_IMAGE_SIDE || h < 1 || h > GIF_MAX_IMAGE_SIDE)
            return finish(0);
        std::unique_ptr<BYTE[]> pixels(new (std::nothrow) BYTE[(size_t)w * h * 3]);
        if (!pixels || !walk->ReadImage(pixels.get(), w, h, image.IsInterlaced()))
            return finish(0);
    }
}

// Highest bit first: value 5 with count 4 gives "0101". The text needs room for count + 1
// characters, and count may not exceed 32.
void FormatBits(char* text, DWORD value, int count)
{
    int i = 0;
    for (int bit = count - 1; bit >= 0; --bit)
        text[i++] = (value >> bit & 1) ? '1' : '0';
    text[i] = 0;
}

// Works in place on packed three-byte pixels without row padding; a second call restores the
// buffer.
void SwapRedBlue(BYTE* buffer, int width, int height)
{
    size_t pixels = (size_t)width * height;
    for (size_t i = 0; i < pixels; ++i) {
        BYTE t = buffer[i * 3];
        buffer[i * 3] = buffer[i * 3 + 2];
        buffer[i * 3 + 2] = t;
    }
}
