// BMP files drawn whole into a device context through the layer's checked
// DIB stretch.
#pragma once

#include "platform/win32/GlobalMemory.h"
#include "platform/win32/Win32Types.h"

class CBitmap;
class CDC;
class CEntryReader;

// Where a picture inside an HWP document starts in the entry and its size,
// as the kind sniffing leaves them for the BMP drawing; 0 and 0 for a BMP
// file. Per thread, as the drawing records are.
extern thread_local ULONGLONG EmbeddedPictureStart;
extern thread_local ULONGLONG EmbeddedPictureSize;

// BMPs of this size or more are not drawn.
const ULONGLONG BMP_DRAW_LIMIT = 52428800;

// Header records of the kind sniffing, with their presets.
#pragma pack(push, 1)
struct CBmpFileHeader {
    BYTE m_type[2] = {'B', 'M'};
    DWORD m_size = 0;
    WORD m_reserved1 = 0, m_reserved2 = 0;
    DWORD m_offset = 0;
};
struct CBmpCoreHeader {
    DWORD m_size = 12;
    WORD m_width = 0, m_height = 0;
    WORD m_planes = 1, m_bitCount = 0;
};
struct CBmpInfoHeader {
    DWORD m_size = 40;
    LONG m_width = 0, m_height = 0;
    WORD m_planes = 1, m_bitCount = 0;
    DWORD m_compression = 0, m_sizeImage = 0;
    LONG m_xPelsPerMeter = 0, m_yPelsPerMeter = 0;
    DWORD m_colorsUsed = 0, m_colorsImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(CBmpFileHeader) == 14 && sizeof(CBmpCoreHeader) == 12 && sizeof(CBmpInfoHeader) == 40);

// Draws the BMP at the reader (from EmbeddedPictureStart) scaled to the
// destination size; 1 when drawn. Rows the file does not hold stay as they
// were. Keeps a copy in KeptBmpCopy when the view draws without a progress
// bar.
int DrawBmpToDc(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int destinationWidth, int destinationHeight);
// Reads the header and colour table at the reader into block (capacity
// bytes): their length, or the header's alone when the table is short, 0
// when the header cannot be read or is refused.
DWORD ReadDibHeader(CEntryReader* reader, BYTE* block, SIZE_T capacity);
