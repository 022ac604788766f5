/*
 * Decodes a PCX entry row by row and stores each row in the bitmap as one 24-bit scan line. The
 * header is parsed and checked first, then the palette is built from it. After that a row reader
 * fills one row buffer, a dither routine turns it into a DIB line, and SetDIBits stores that line,
 * so the decoded picture is never held whole.
 */
#include "preview/ui/PcxDraw.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"
#include "platform/afx/ui/Dc.h"
#include "platform/winui/Gdi.h"
#include "preview/DitherRows.h"
#include "preview/PcxReader.h"
#include "preview/ui/DisplayPalette.h"

#include <new>
#include <vector>

int DrawPcxToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height)
{
    if (!reader || !dc || !bitmap || width <= 0 || height <= 0)
        return 0;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    reader->Seek(0);
    CStructureBytes bytes(reader);
    BYTE raw[PCX_HEADER_BYTES];
    if (bytes.Read(raw, sizeof raw) != sizeof raw)
        return 0;
    CPcxHeader header;
    header.Parse(raw);
    if (header.m_manufacturer != 10 || header.m_version == 1 || header.m_version > 5)
        return 0;
    const CPcxPalette palette(header, bytes, true, reader->GetSize());
    if (!header.SizesUsable())
        return 0;
    const int columns = (int)header.Width(), rows = (int)header.Height();
    // Colour rows: three 8-bit planes; every other layout gives indices.
    const bool rgb = header.Planes() == 3 && header.Bits() == 8;
    if (!rgb && !palette.HasTable())
        return 0;
    std::vector<BYTE> row, line;
    try {
        row.assign((size_t)header.RowBytes(), 0);
        // DIB lines are padded to 4 bytes: for width 29, 24 * 29 + 31 = 727, 727 / 32 = 22 and 22
        // * 4 = 88 bytes for 87 of pixels. The product is 64-bit so that a large width does not
        // overflow int.
        line.assign((size_t)((24 * (ULONGLONG)width + 31) / 32 * 4), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    CPcxRowReader rowReader(header, bytes);
    rowReader.BeginImage();
    const HDC hdc = dc->GetSafeHdc();
    CDitherPalette* display = GetDisplayPaletteForDither(hdc);
    const int drawn = width < columns ? width : columns;
    int result = 1;
    for (int i = 0; i < rows && i < height; ++i) {
        if (!rowReader.ReadRow(row.data(), columns)) {
            // Leaves the loop instead of returning, so that EndImage and RestoreDisplayPalette
            // still run.
            result = 0;
            break;
        }
        if (rgb)
            DitherRgbRow(row.data(), line.data(), drawn, i, display);
        else
            DitherIndexedRow(row.data(), palette.GetTable(), line.data(), drawn, i, display);
        SetDIBits(hdc, (HBITMAP)*bitmap, (UINT)(height - 1 - i), 1, line.data(), &info, DIB_RGB_COLORS);
    }
    rowReader.EndImage();
    RestoreDisplayPalette(hdc, display);
    return result;
}
