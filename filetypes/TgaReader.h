// TGA pictures: the file header, the colour map, the row reader of raw and
// run-length images, and the structure check that counts a file's bytes.
#pragma once

#include "filetypes/ImageRowReader.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;
class CStructureBytes;

struct CTgaHeader {
    BYTE m_idLength = 0;
    BYTE m_colorMapType = 0;
    BYTE m_imageType = 0;
    WORD m_colorMapFirst = 0;
    WORD m_colorMapLength = 0;
    BYTE m_colorMapEntrySize = 0;
    WORD m_xOrigin = 0;
    WORD m_yOrigin = 0;
    WORD m_width = 0;
    WORD m_height = 0;
    BYTE m_pixelDepth = 0;
    BYTE m_descriptor = 0;

    CTgaHeader() = default;
    CTgaHeader(WORD width, WORD height, BYTE depth);

    // 1 when the 18 bytes were read and accepted; the byte count grows by 18.
    int Read(CStructureBytes& bytes, DWORD& count);
    // The types, entry sizes and depths the preview draws.
    bool IsSupported() const;
    // 1 when the rows are stored bottom-up (descriptor bit 5 clear).
    int IsBottomUp() const { return (m_descriptor & 0x20) ? 0 : 1; }
    // Reads the colour map into map (4 bytes an entry, or skipped with
    // null); the map's length, 0 for none or a short read.
    int ReadColorMap(CStructureBytes& bytes, DWORD& count, BYTE* map);
};

// An 18-byte head that may be a TGA header: colour-map type (signed) at most
// 1, image type 0 to 3 or 9 to 11, colour-map entry size 0, 8, 15, 16, 24 or
// 32 and pixel depth 8, 15, 16, 24 or 32.
bool IsTgaHeaderPlausible(const BYTE* head);

// Description of an image type code.
const char* GetTgaImageTypeName(int type);

class CTgaRowReader : public CImageRowReader {
public:
    enum { STATUS_OK = 0, STATUS_UNSUPPORTED = 128 };

    // count (borrowed) grows by every byte read.
    CTgaRowReader(CStructureBytes& bytes, const CTgaHeader& header, DWORD& count);

    // Reads one row of length pixels; the buffer must hold a row plus one
    // packet (128 bytes) for colour-mapped run-length images.
    int ReadRow(BYTE* buffer, int length) override;
    int BeginImage() override { return IsOk(); }
    int EndImage() override { return IsOk(); }
    int IsOk() override { return m_status == STATUS_OK; }

private:
    bool ReadPixel(DWORD& value);

    CStructureBytes& m_bytes;
    DWORD& m_count;
    int m_status = STATUS_OK;
    int m_width;
    int m_height;
    int m_depth;
    int m_bytesPerPixel;
    int m_colorMapped;
    bool m_runLength = false;
    bool m_rightToLeft;
};

// Largest width or height the check reads.
const int TGA_MAX_SIDE = 3000;

// The bytes counted through the header, id, colour map and rows; ok
// receives 0 when the header or the dimensions are refused.
DWORD CheckTgaStructure(CEntryReader* reader, int* ok);
