/*
 * Decodes a JPEG with libjpeg into a 24-bit bitmap, either at the decoder's output size in bands
 * of rows (DrawJpegToBitmap) or fitted and centred on white (DrawJpegScaled). Both read the
 * header, start the decoder, check its output size, turn each row into blue, green, red order and
 * hand the result to SetDIBits. Decoder errors jump back to a setjmp point that frees what was
 * taken and returns 0. The header of the last DIB is kept in LastDibHeader for use outside these
 * functions.
 */
#include "preview/ui/JpegDraw.h"

#include "engine/EntryReader.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/Gdi.h"
#include "preview/DitherRows.h"
#include "preview/JpegSource.h"
#include "preview/ui/DisplayPalette.h"
#include "preview/ui/PreviewDrawingRecords.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Output sizes at or above this are not drawn.
const JDIMENSION kMaxSide = 65535;

void PrepareHeader(BITMAPINFO& info, int width, int height)
{
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
}

// DIB rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets (120 + 31) / 32 *
// 4 = 16.
size_t RowBytes(int width)
{
    return ((24 * (size_t)width + 31) / 32) * 4;
}

// In any other space DrawJpegToBitmap leaves the bitmap as it was and DrawJpegScaled paints it
// white; both still return 1.
bool IsDrawnSpace(J_COLOR_SPACE space)
{
    return space == JCS_GRAYSCALE || space == JCS_RGB || space == JCS_EXT_BGR || space == JCS_CMYK;
}

// Valid only after jpeg_start_decompress, which settles the output fields. Ruling out zero here
// also protects the later divisions by output width and height.
bool SizeAccepted(const jpeg_decompress_struct& cinfo)
{
    return cinfo.output_width != 0 && cinfo.output_width < kMaxSide && cinfo.output_components > 0 &&
           cinfo.output_height != 0 && cinfo.output_height < kMaxSide;
}

void KeepHeader(const BITMAPINFO& info)
{
    memcpy(LastDibHeader, &info.bmiHeader, sizeof info.bmiHeader);
}

void ReportRows(const jpeg_decompress_struct& cinfo)
{
    // output_scanline counts the rows already read, so the last row reports 100.
    if (PreviewProgressCtrl)
        ReportPreviewProgress((int)((ULONGLONG)cinfo.output_scanline * 100 / cinfo.output_height));
}

// Finishes a decode whose rows were all read; one stopped early is aborted.
void EndDecode(jpeg_decompress_struct& cinfo)
{
    // libjpeg treats finishing with rows unread as an error, and rows do stay unread when the
    // picture is taller than the bitmap.
    if (cinfo.output_scanline < cinfo.output_height)
        jpeg_abort_decompress(&cinfo);
    else
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}
}

// Samples are taken as inverted, 255 meaning no ink, so each colour is simply scaled by k. Cyan
// 200, magenta 100, yellow 50 with k 128 give red 100, green 50, blue 25. Negative counts convert
// nothing.
void CmykRowToBgr(const BYTE* samples, BYTE* destination, int count, int rows)
{
    const size_t pixels = (size_t)std::max(count, 0) * (size_t)std::max(rows, 0);
    for (size_t i = 0; i < pixels; ++i, samples += 4, destination += 3) {
        const unsigned k = samples[3];
        destination[0] = (BYTE)(samples[2] * k / 255);
        destination[1] = (BYTE)(samples[1] * k / 255);
        destination[2] = (BYTE)(samples[0] * k / 255);
    }
}

// Picks the nearest source pixel at or before each position, without blending: 10 pixels to 4 take
// 0, 2, 5 and 7. The index stays below sourceCount because i stays below count.
void CmykRowToBgrScaled(const BYTE* samples, BYTE* destination, int sourceCount, int count)
{
    for (int i = 0; i < count; ++i, destination += 3) {
        const BYTE* p = samples + (size_t)((long long)sourceCount * i / count) * 4;
        const unsigned k = p[3];
        destination[0] = (BYTE)(p[2] * k / 255);
        destination[1] = (BYTE)(p[1] * k / 255);
        destination[2] = (BYTE)(p[0] * k / 255);
    }
}

int DrawJpegToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int, int ditherBase, int width, int height)
{
    if (!reader || !dc || !bitmap || width <= 0 || height <= 0)
        return 0;
    BITMAPINFO info;
    PrepareHeader(info, width, height);
    reader->Seek(0);
    const HDC hdc = dc->GetSafeHdc();
    const HBITMAP hbm = (HBITMAP)bitmap->GetSafeHandle();
    const size_t rowBytes = RowBytes(width);

    jpeg_decompress_struct cinfo;
    JpegErrorRecord error;
    // The error handler must be in place before jpeg_create_decompress, which can already report
    // through it.
    cinfo.err = JpegErrorSetup(&error);
    // These change between setjmp and a possible longjmp; without volatile their values would be
    // indeterminate in the error branch.
    BYTE* volatile band = nullptr;
    CDitherPalette* volatile palette = nullptr;
    volatile bool paletteTaken = false;
    if (setjmp(error.jump)) {
        KeepHeader(info);
        jpeg_destroy_decompress(&cinfo);
        free(band);
        // The flag is separate because a null palette is a valid answer that still needs the old
        // palette selected back.
        if (paletteTaken)
            RestoreDisplayPalette(hdc, palette);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    JpegSourceFromStream(&cinfo, reader);
    jpeg_read_header(&cinfo, TRUE);
    // Asked for between reading the header and starting the decoder, since the answer decides the
    // output colour space and that is fixed at the start.
    palette = GetDisplayPaletteForDither(hdc);
    paletteTaken = true;
    // Without a palette to dither to, colour rows come out of the decoder
    // in the bitmap's blue, green, red order.
    if (!palette && cinfo.out_color_space == JCS_RGB)
        cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (!SizeAccepted(cinfo)) {
        RestoreDisplayPalette(hdc, palette);
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    // The row belongs to the decoder's image pool, so it is released with the decoder and never
    // freed here.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    band = static_cast<BYTE*>(malloc(rowBytes * JPEG_BAND_ROWS));
    if (!band) {
        RestoreDisplayPalette(hdc, palette);
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    // Beside a picture narrower than the bitmap the rows stay white.
    memset(band, 0xFF, rowBytes * JPEG_BAND_ROWS);

    if (IsDrawnSpace(cinfo.out_color_space)) {
        const int rows = (int)cinfo.output_height;
        // A source row wider than the bitmap is cut at the bitmap's width.
        const int count = std::min((int)cinfo.output_width, width);
        // The band fills bottom-up as the bitmap does: its top row first.
        int slot = rows >= JPEG_BAND_ROWS ? JPEG_BAND_ROWS - 1 : rows - 1;
        // firstLine is the bitmap line of slot 0. If a band had 16 rows, a picture of 20 would
        // start with slot 15 and firstLine 4, then go on with slot 3 and firstLine 0.
        int firstLine = rows >= JPEG_BAND_ROWS ? rows - JPEG_BAND_ROWS : 0;
        int filled = 0;
        while ((int)cinfo.output_scanline < rows && (int)cinfo.output_scanline < height && slot >= 0) {
            BYTE* out = band + (size_t)slot * rowBytes;
            // Decoding straight into the band saves a copy, but a source row wider than the bitmap
            // would run over its slot, so it goes through row first.
            const bool direct = cinfo.out_color_space == JCS_EXT_BGR && (int)cinfo.output_width <= width;
            JSAMPROW target[1] = {direct ? out : row[0]};
            if (jpeg_read_scanlines(&cinfo, target, 1) != 1)
                break;
            // output_scanline has already moved on, so the top row gets ditherBase - 1 and the
            // value falls by one per row.
            const int y = ditherBase - (int)cinfo.output_scanline;
            switch (cinfo.out_color_space) {
            case JCS_EXT_BGR:
                if (!direct)
                    memcpy(out, row[0], (size_t)count * 3);
                break;
            case JCS_GRAYSCALE:
                DitherGreyRow(row[0], out, count, y, palette);
                break;
            // Reached only with a palette, as without one RGB output was switched to JCS_EXT_BGR.
            case JCS_RGB:
                DitherRgbRow(row[0], out, count, y, palette);
                break;
            default:
                CmykRowToBgr(row[0], out, count, 1);
                break;
            }
            --slot;
            if (++filled == JPEG_BAND_ROWS) {
                SetDIBits(hdc, hbm, (UINT)firstLine, JPEG_BAND_ROWS, band, &info, DIB_RGB_COLORS);
                filled = 0;
                if (firstLine >= JPEG_BAND_ROWS) {
                    slot = JPEG_BAND_ROWS - 1;
                    firstLine -= JPEG_BAND_ROWS;
                } else {
                    slot = firstLine - 1;
                    firstLine = 0;
                }
            }
            ReportRows(cinfo);
        }
        // The rows of the last band stand above its free slots.
        if (filled > 0)
            SetDIBits(hdc, hbm, (UINT)(firstLine + slot + 1), (UINT)filled, band + (size_t)(slot + 1) * rowBytes,
                      &info, DIB_RGB_COLORS);
    }
    KeepHeader(info);
    free(band);
    // Finishing the decoder can still raise an error and jump back, so the band and the palette
    // are marked as released to keep them from being released twice.
    band = nullptr;
    RestoreDisplayPalette(hdc, palette);
    paletteTaken = false;
    EndDecode(cinfo);
    return 1;
}

int DrawJpegScaled(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height)
{
    if (!reader || !dc || !bitmap || width <= 0 || height <= 0)
        return 0;
    BITMAPINFO info;
    PrepareHeader(info, width, height);
    reader->Seek(0);
    const HDC hdc = dc->GetSafeHdc();
    const HBITMAP hbm = (HBITMAP)bitmap->GetSafeHandle();
    const size_t rowBytes = RowBytes(width);

    jpeg_decompress_struct cinfo;
    JpegErrorRecord error;
    cinfo.err = JpegErrorSetup(&error);
    BYTE* volatile pixels = nullptr;
    if (setjmp(error.jump)) {
        KeepHeader(info);
        jpeg_destroy_decompress(&cinfo);
        free(pixels);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    JpegSourceFromStream(&cinfo, reader);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    if (!SizeAccepted(cinfo)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    // (width + 1) * 3 is never less than the padded row size, so the buffer holds every row.
    pixels = static_cast<BYTE*>(malloc(((size_t)width + 1) * ((size_t)height + 1) * 3));
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    memset(pixels, 0xFF, rowBytes * (size_t)height);

    const int sourceWidth = (int)cinfo.output_width;
    const int sourceRows = (int)cinfo.output_height;
    const float sx = (float)width / (float)sourceWidth;
    const float sy = (float)height / (float)sourceRows;
    int drawnWidth, drawnRows, left = 0, topRow;
    if (sx >= sy) {
        drawnRows = height;
        // The minimum guards against float rounding giving more than the bitmap holds.
        drawnWidth = std::min((int)((float)sourceWidth * sy), width);
        left = (width - drawnWidth) / 2;
        topRow = height - 1;
    } else {
        drawnWidth = width;
        drawnRows = std::min((int)((float)sourceRows * sx), height);
        const int margin = height - drawnRows;
        topRow = height - margin / 2 - 1;
    }
    if (IsDrawnSpace(cinfo.out_color_space) && drawnWidth > 0 && drawnRows > 0) {
        int previous = -1;
        for (int r = 0; (int)cinfo.output_scanline < sourceRows; ++r) {
            if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
                break;
            // When shrinking, several source rows share a target and only the first is drawn: from
            // 200 rows to 50, rows 0 to 3 all map to 0. The others must still be read, as the
            // decoder delivers rows in order.
            const int target = (int)((long long)r * drawnRows / sourceRows);
            if (target >= drawnRows)
                break;
            if (target != previous) {
                previous = target;
                BYTE* out = pixels + (size_t)(topRow - target) * rowBytes + (size_t)left * 3;
                switch (cinfo.out_color_space) {
                case JCS_GRAYSCALE:
                    StretchGreyRow(row[0], out, sourceWidth, drawnWidth);
                    break;
                case JCS_RGB:
                    StretchRowReversed(row[0], out, sourceWidth, drawnWidth);
                    break;
                // The output space is not switched here, so what remains is CMYK.
                default:
                    CmykRowToBgrScaled(row[0], out, sourceWidth, drawnWidth);
                    break;
                }
            }
            ReportRows(cinfo);
        }
    }
    // The whole buffer is written at once, so the white margins replace whatever the bitmap held.
    SetDIBits(hdc, hbm, 0, (UINT)height, pixels, &info, DIB_RGB_COLORS);
    KeepHeader(info);
    free(pixels);
    // Cleared because an error while ending the decode returns to the setjmp branch, which frees
    // pixels.
    pixels = nullptr;
    EndDecode(cinfo);
    return 1;
}
