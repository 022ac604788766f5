// Device-independent bitmaps: header, colour table and pixel decoding for
// every variant (core and info headers up to version 5; 1, 4, 8, 16, 24
// and 32 bpp; BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS; bottom-up and
// top-down). No Qt: the decoder reads bytes and is fuzzed alone. Every
// size comes from the header and is checked against the blocks given.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace winui {

// Largest DIB the decoder accepts (pixels).
constexpr long long kMaxDibPixels = 64ll * 1024 * 1024;
// Largest colour table read (entries): 2^bits for indexed DIBs; the
// optional table of 16/24/32-bpp DIBs is skipped, never read.
constexpr DWORD kMaxDibColors = 256;

struct DibInfo {
    int width = 0;
    int height = 0; // always positive
    bool topDown = false;
    int bitCount = 0;
    DWORD compression = 0;
    bool core = false;           // BITMAPCOREHEADER (RGBTRIPLE table)
    DWORD masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha for 16 and 32 bpp
    DWORD sizeImage = 0;
    size_t headerSize = 0;
    size_t infoSize = 0; // header, masks and colour table
    // Colour table as 0x00RRGGBB; with palette indices, the raw WORD indices.
    std::vector<uint32_t> colors;
    bool paletteIndices = false;
};

// Row length in bytes of an uncompressed DIB (rows padded to 32 bits);
// 0 when it overflows.
size_t DibStride(int width, int bitCount);

// Reads the header, masks and colour table from info[0, infoLength).
// paletteIndices: the table holds WORD indices (DIB_PAL_COLORS).
bool ParseDibInfo(const BYTE* info, size_t infoLength, bool paletteIndices, DibInfo& out, std::string* reason);

// Bytes of pixel data the header asks for: rows times stride for
// uncompressed DIBs, biSizeImage for RLE (0: unknown).
size_t DibBitsNeeded(const DibInfo& info);

// Decodes the pixels as 0xAARRGGBB rows, top row first. Alpha is 0xFF for
// every pixel written and 0 where RLE skipped (the destination stays).
// Indexed pixels are resolved through colors (or, with palette indices,
// through resolve when given). False when bits is too short or damaged.
bool DecodeDibBits(const DibInfo& info, const BYTE* bits, size_t bitsLength, std::vector<uint32_t>& pixels,
                   std::string* reason);

// A packed DIB: header, table and bits back to back (RT_BITMAP resources).
bool DecodePackedDib(const BYTE* data, size_t length, DibInfo& info, std::vector<uint32_t>& pixels,
                     std::string* reason);
// A .bmp file: BITMAPFILEHEADER (14 bytes, "BM", bfOffBits) then the DIB.
bool DecodeBmpFile(const BYTE* data, size_t length, DibInfo& info, std::vector<uint32_t>& pixels,
                   std::string* reason);

} // namespace winui
