// The GIF walk of the carving measures: from the signature to the trailer,
// every image decoded on the way, counting the bytes the file occupies.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;
class CStructureBytes;

struct CGifSignature {
    BYTE m_signature[3] = {'G', 'I', 'F'};
    BYTE m_version[3] = {'8', '9', 'a'};

    bool Read(CStructureBytes& bytes);
    bool IsValid() const;
    // The test on the first 6 bytes of a header.
    static bool IsValid(const BYTE* header);
};

struct CGifScreenDescriptor {
    WORD m_width = 0;
    WORD m_height = 0;
    BYTE m_packed = 0;
    BYTE m_background = 0;
    BYTE m_aspect = 0;

    bool Read(CStructureBytes& bytes);
    bool HasGlobalColorTable() const { return (m_packed & 0x80) != 0; }
    int GlobalColorTableSize() const { return 1 << ((m_packed & 7) + 1); }
};

struct CGifImageDescriptor {
    BYTE m_separator = 0x2C;
    WORD m_left = 0;
    WORD m_top = 0;
    WORD m_width = 0;
    WORD m_height = 0;
    BYTE m_packed = 0;

    // The 9 bytes behind the separator.
    bool Read(CStructureBytes& bytes);
    bool HasLocalColorTable() const { return (m_packed & 0x80) != 0; }
    bool IsInterlaced() const { return (m_packed & 0x40) != 0; }
    int LocalColorTableSize() const { return HasLocalColorTable() ? 1 << ((m_packed & 7) + 1) : 0; }
};

// Extension records: introducer and label, then the bytes their reads take
// behind the label.
struct CGifGraphicControlBlock {
    BYTE m_introducer = 0x21;
    BYTE m_label = 0xF9;
    BYTE m_blockSize = 4;
    BYTE m_packed = 0;
    WORD m_delay = 0;
    BYTE m_transparentIndex = 0;

    // The 5 bytes behind the label.
    bool Read(CStructureBytes& bytes);
    bool HasTransparency() const { return (m_packed & 1) != 0; }
};

struct CGifCommentBlock {
    BYTE m_introducer = 0x21;
    BYTE m_label = 0xFE;

    // A comment has no fixed bytes; its text is in the sub-blocks.
    bool Read(CStructureBytes&) { return true; }
};

struct CGifPlainTextBlock {
    BYTE m_introducer = 0x21;
    BYTE m_label = 0x01;
    BYTE m_blockSize = 12;
    WORD m_left = 0;
    WORD m_top = 0;
    WORD m_width = 0;
    WORD m_height = 0;
    BYTE m_cellWidth = 0;
    BYTE m_cellHeight = 0;
    BYTE m_foreground = 0;
    BYTE m_background = 0;

    // The 13 bytes behind the label.
    bool Read(CStructureBytes& bytes);
};

struct CGifApplicationBlock {
    BYTE m_introducer = 0x21;
    BYTE m_label = 0xFF;
    BYTE m_blockSize = 11;
    BYTE m_identifier[8] = {};
    BYTE m_authentication[3] = {};

    // The 12 bytes behind the label.
    bool Read(CStructureBytes& bytes);
};

// A data sub-block into buffer (255 bytes at least): its length, 0 for the
// terminator (or an unreadable length byte), -1 when its bytes cannot be
// read. count grows by the bytes read.
int ReadGifDataBlock(CStructureBytes& bytes, DWORD& count, BYTE* buffer);
// Reads data sub-blocks up to the terminator.
void SkipGifExtension(CStructureBytes& bytes, DWORD& count);

// The walk's LZW decoder: the colour indices of one image, from the data
// sub-blocks behind its minimum code size byte. count (borrowed) grows by
// every byte read.
class CGifLzwDecoder {
public:
    CGifLzwDecoder(CStructureBytes& bytes, DWORD& count);
    CGifLzwDecoder(const CGifLzwDecoder&) = delete;
    CGifLzwDecoder& operator=(const CGifLzwDecoder&) = delete;

    // Prepares for an image of the given minimum code size: 0, or -1 above 12.
    int Init(int minimumCodeSize);
    // The next colour index; -1 at the end of the data or for a damaged code
    // stream, -2 when a sub-block behind the end code cannot be read.
    int Next();

    enum { TABLE_SIZE = 4096, STACK_SIZE = 8192, WINDOW_SIZE = 280 };

private:
    void InitCodes();
    int ReadCode(int bits);
    void ResetTables();
    bool Push(int value);

    CStructureBytes& m_bytes;
    DWORD& m_count;
    int m_bitPosition = 0;
    int m_lastBit = 0;
    bool m_done = false;
    int m_lastByte = 2;
    BYTE m_window[WINDOW_SIZE] = {};

    int m_initialSize = 0;
    int m_codeSize = 0;
    int m_clear = 0;
    int m_end = 0;
    int m_nextCode = 0;
    int m_codeLimit = 0;
    int m_firstCode = 0;
    int m_previousCode = 0;
    bool m_fresh = true;
    int m_prefix[TABLE_SIZE] = {};
    BYTE m_suffix[TABLE_SIZE] = {};
    BYTE m_stack[STACK_SIZE] = {};
    int m_top = 0;
};

// Largest width or height of an image the walk decodes.
const int GIF_MAX_IMAGE_SIDE = 3000;

// 1 when the file was walked to its trailer (or to a byte that starts no
// block) with every image decoded, else 0. length receives the bytes walked
// whenever the block walk ended; an early read failure leaves it alone.
int GIFRead(CEntryReader* reader, DWORD* length);

// Writes the count lowest bits of value as "1" and "0", most significant
// first, and a NUL.
void FormatBits(char* text, DWORD value, int count);
// Exchanges the first and third byte of every 3-byte pixel.
void SwapRedBlue(BYTE* buffer, int width, int height);
