#include "preview/ui/TgaDraw.h"

#include "filetypes/StructureBytes.h"
#include "filetypes/TgaReader.h"
#include "platform/afx/ui/Dc.h"
#include "platform/winui/Gdi.h"
#include "preview/DitherRows.h"
#include "preview/ui/DisplayPalette.h"

#include <new>
#include <vector>

int DrawTgaToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height)
{
    if (!reader || !dc || !bitmap || width <= 0 || height <= 0)
        return 0;
    BYTE table[1024] = {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    reader->Seek(0);
    CStructureBytes bytes(reader);
    DWORD count = 0;
    CTgaHeader header;
    if (!header.Read(bytes, count))
        return 0;
    if (header.m_pixelDepth < 8 || header.m_pixelDepth > 32 || header.m_width == 0 || header.m_height == 0 ||
        header.m_width > TGA_MAX_SIDE || header.m_height > TGA_MAX_SIDE)
        return 0;
    bytes.Skip(header.m_idLength);
    header.ReadColorMap(bytes, count, table);

    // The row reader writes up to three bytes a pixel for every depth but
    // 32 (four read, three kept), and a colour-mapped run may pass the row's
    // end by one packet.
    const size_t pixelBytes = header.m_pixelDepth > 24 ? 4 : 3;
    std::vector<BYTE> source, line;
    try {
        source.assign((size_t)header.m_width * pixelBytes + 256, 0);
        line.assign((size_t)((24 * (ULONGLONG)width + 31) / 32 * 4), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    CTgaRowReader rows(bytes, header, count);
    rows.BeginImage();
    const HDC hdc = dc->GetSafeHdc();
    CDitherPalette* palette = GetDisplayPaletteForDither(hdc);
    const int depth = header.m_pixelDepth;
    const bool mapped = header.m_colorMapType != 0;
    const bool runLength = header.m_imageType >= 9;
    // Drawn pixels: the bitmap's width, at most the file's.
    const int drawn = width < header.m_width ? width : header.m_width;
    const bool bottomUp = header.IsBottomUp() != 0;
    for (int i = 0; i < height && i < header.m_height; ++i) {
        if (!rows.ReadRow(source.data(), header.m_width))
            break;
        // Scan 0 is the bitmap's bottom line.
        const int scan = bottomUp ? i : height - 1 - i;
        if (depth == 15 || depth == 16) {
            DitherRgb555Row(source.data(), line.data(), drawn, i, palette);
        } else if (depth == 24 || depth == 32) {
            DitherRgbRow(source.data(), line.data(), drawn, i, palette);
        } else if (!mapped) {
            // Grey: one byte a pixel from runs, the last of three from raw rows.
            if (!runLength)
                for (int x = 0; x < drawn; ++x)
                    source[x] = source[(size_t)x * 3 + 2];
            DitherGreyRow(source.data(), line.data(), drawn, i, palette);
        } else {
            DitherIndexedRow(source.data(), table, line.data(), drawn, i, palette);
        }
        SetDIBits(hdc, (HBITMAP)*bitmap, (UINT)scan, 1, line.data(), &info, DIB_RGB_COLORS);
    }
    rows.EndImage();
    RestoreDisplayPalette(hdc, palette);
    return 1;
}
