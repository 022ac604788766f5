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
