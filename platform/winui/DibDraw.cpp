// DIBs on DCs and bitmaps: StretchDIBits, SetDIBitsToDevice, SetDIBits,
// GetDIBits, CreateDIBSection, CreateDIBitmap.
#include "platform/winui/DcImpl.h"
#include "platform/winui/Dib.h"

#include <algorithm>
#include <cstring>

namespace winui {

namespace {

// Bytes of the header and table the header itself announces (the
// unchecked entry points trust it, as Windows does).
size_t AnnouncedInfoSize(const void* info)
{
    // Null info gives length 0. Otherwise the result is an upper bound for the parser, not the
    // exact size: a 40-byte header gives 40 + 16 + 1024 = 1080.
    if (!info)
        return 0;
    const BYTE* p = static_cast<const BYTE*>(info);
    // The size field is assembled byte by byte as little-endian, so info needs no particular
    // alignment.
    DWORD size = (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
    // 12 bytes is the core header. A size outside 12 to 4096 cannot be a header length, so the
    // parser gets just those 12 bytes to judge.
    if (size < 12 || size > 4096)
        return 12;
    // Header, up to four masks and up to 256 four-byte entries.
    return size + 16 + 256 * 4;
}

// Turns decoded pixels into an image: alpha 0 (RLE skips) stays transparent.
QImage ImageOf(const DibInfo& info, const std::vector<uint32_t>& pixels)
{
    // pixels must hold width times height entries. Its 0xAARRGGBB values have the layout of
    // Format_ARGB32, so rows are copied without conversion; QImage is null when it cannot be
    // allocated.
    QImage image(info.width, info.height, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    // Rows are copied one at a time because pixels has its own packed row length, while scanLine
    // gives the start of the image's row.
    for (int y = 0; y < info.height; ++y)
        memcpy(image.scanLine(y), pixels.data() + (size_t)y * info.width, (size_t)info.width * 4);
    return image;
}

// Resolves DIB_PAL_COLORS tables through the DC's palette.
void ResolvePalette(HDC__* dc, DibInfo& info)
{
    if (!info.paletteIndices)
        return;
    auto* pal = dc ? GdiCast<HPALETTE__>(dc->state.palette) : nullptr;
    // Each entry holds a palette index and is overwritten in place with its colour. Without a
    // palette, or with an index past its end, the entry becomes black.
    for (uint32_t& c : info.colors) {
        if (pal && c < pal->entries.size()) {
            const PALETTEENTRY& e = pal->entries[c];
            c = ((uint32_t)e.peRed << 16) | ((uint32_t)e.peGreen << 8) | e.peBlue;
        } else {
            c = 0;
        }
    }
    // Cleared because the table now holds 0x00RRGGBB colours; left set, the decoder would still
    // take them for indices.
    info.paletteIndices = false;
}

// Parses the header, turns palette indices into colours and then decodes, in that order, because
// the decoder looks indexed pixels up in the table. On failure image is left as it was, though
// parsed may already be filled.
bool Decode(HDC__* dc, const void* bits, size_t bitsLength, const void* info, size_t infoLength, UINT usage,
            DibInfo& parsed, QImage& image)
{
    if (!bits || !info)
        return false;
    if (!ParseDibInfo(static_cast<const BYTE*>(info), infoLength, usage == DIB_PAL_COLORS, parsed, nullptr))
        return false;
    ResolvePalette(dc, parsed);
    std::vector<uint32_t> pixels;
    if (!DecodeDibBits(parsed, static_cast<const BYTE*>(bits), bitsLength, pixels, nullptr))
        return false;
    image = ImageOf(parsed, pixels);
    return !image.isNull();
}

// Used when the caller gives no length for the bits: the header's own dimensions or biSizeImage
// decide it. The table is parsed as plain colours whatever the usage, since just the pixel data
// size matters here. A header that fails to parse gives 0.
size_t UncheckedBitsLength(const void* info, size_t infoLength)
{
    DibInfo parsed;
    if (!ParseDibInfo(static_cast<const BYTE*>(info), infoLength, false, parsed, nullptr))
        return 0;
    size_t n = DibBitsNeeded(parsed);
    if (n == 0 && (parsed.compression == BI_RLE8 || parsed.compression == BI_RLE4))
        return 0; // an RLE DIB without its size cannot be read safely
    return n;
}

// Common path of both StretchDIBits forms and of compressed SetDIBitsToDevice calls. The whole DIB
// is decoded first, so a bad header or short bits return 0 before anything is drawn. Success
// returns the absolute source height, not the number of rows that reached the device.
int DrawDib(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
            const void* bits, size_t bitsLength, const void* info, size_t infoLength, UINT usage, DWORD rop)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return 0;
    DibInfo parsed;
    QImage image;
    if (!Decode(d, bits, bitsLength, info, infoLength, usage, parsed, image))
        return 0;
    // DIB source coordinates count from the lower-left corner of a
    // bottom-up DIB and from the top-left of a top-down one.
    int top = parsed.topDown ? srcY : parsed.height - srcY - srcHeight;
    // A negative extent on one side flips the picture and on both sides cancels out, so each axis
    // compares the signs of destination and source.
    bool mirrorX = (width < 0) != (srcWidth < 0);
    bool mirrorY = (height < 0) != (srcHeight < 0);
    QRect device = ToDevice(d, RECT{x, y, x + width, y + height});
    // Negative extents run backwards from the start point, so the smaller end becomes the origin.
    // A bottom-up DIB of height 10 with srcY 10 and srcHeight -10 gives top 10, then st = min(10,
    // 0) = 0 and sh = 10.
    int sl = std::min(srcX, srcX + srcWidth), st = std::min(top, top + srcHeight);
    int sw = std::abs(srcWidth), sh = std::abs(srcHeight);
    QRect srcRect(sl, st, sw, sh);
    // A mirrored axis is passed on as a rectangle that starts at the far edge with a negative
    // extent: sl 2 and sw 5 become left 7, width -5.
    if (mirrorX)
        srcRect = QRect(sl + sw, srcRect.top(), -sw, srcRect.height());
    if (mirrorY)
        srcRect = QRect(srcRect.left(), st + sh, srcRect.width(), -sh);
    BlitImage(d, device, image, srcRect, false, 0, rop, d->state.stretchMode);
    return std::abs(srcHeight);
}

} // namespace

// Copies the section's bytes, which the program writes through its own pointer, into the image
// that GDI calls read. Other bitmaps return at once, so callers need not test first. The byte
// indexing relies on CreateDIBSection accepting just 24 and 32 bpp.
void PullDibSection(HBITMAP bitmap)
{
    auto* b = GdiCast<HBITMAP__>(bitmap);
    if (!b || !b->dibSection)
        return;
    const BITMAPINFOHEADER& h = b->dibHeader;
    const int w = h.biWidth, hh = std::abs(h.biHeight);
    size_t stride = DibStride(w, h.biBitCount);
    for (int y = 0; y < hh; ++y) {
        // Image row 0 is the top. A positive biHeight stores the bottom row first, so with 6 rows
        // image row 0 comes from stored row 5; a negative one keeps the order.
        const BYTE* src = b->dibBits.data() + (size_t)(h.biHeight < 0 ? y : hh - 1 - y) * stride;
        auto* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const BYTE* p = src + (size_t)x * (h.biBitCount / 8);
            // Stored bytes run blue, green, red. qRgb sets alpha to 0xFF, so the fourth byte of a
            // 32-bpp pixel is ignored.
            line[x] = qRgb(p[2], p[1], p[0]);
        }
    }
}

// The reverse of PullDibSection: writes the image back into the section's bytes, where the program
// reads them. It overwrites every pixel, so bytes the program stored since the last pull are lost
// unless they were pulled first.
void PushDibSection(HBITMAP bitmap)
{
    auto* b = GdiCast<HBITMAP__>(bitmap);
    if (!b || !b->dibSection)
        return;
    // The DC holding the bitmap is flushed before the image is read, so that drawing still pending
    // there is not missed.
    if (b->selectedIn)
        FlushDc(b->selectedIn);
    const BITMAPINFOHEADER& h = b->dibHeader;
    const int w = h.biWidth, hh = std::abs(h.biHeight);
    size_t stride = DibStride(w, h.biBitCount);
    for (int y = 0; y < hh; ++y) {
        BYTE* dst = b->dibBits.data() + (size_t)(h.biHeight < 0 ? y : hh - 1 - y) * stride;
        const auto* line = reinterpret_cast<const QRgb*>(b->image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            BYTE* p = dst + (size_t)x * (h.biBitCount / 8);
            p[0] = (BYTE)qBlue(line[x]);
            p[1] = (BYTE)qGreen(line[x]);
            p[2] = (BYTE)qRed(line[x]);
            // The fourth byte exists at 32 bpp alone; at 24 bpp it would be the next pixel's blue,
            // or lie past the row.
            if (h.biBitCount == 32)
                p[3] = 0;
        }
    }
}

} // namespace winui

using namespace winui;

int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    // This signature carries no block lengths, so both are worked out from the header. The caller
    // must supply blocks as large as the header announces.
    size_t infoLength = AnnouncedInfoSize(info);
    return DrawDib(dc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits, UncheckedBitsLength(info, infoLength),
                   info, infoLength, usage, rop);
}

int StretchDIBitsChecked(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                         int srcHeight, const void* bits, size_t bitsLength, const void* info, size_t infoLength,
                         UINT usage, DWORD rop)
{
    // The caller's real block lengths go straight to the parser and decoder, so a header that
    // claims more than the blocks hold returns 0.
    return DrawDib(dc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits, bitsLength, info, infoLength,
                   usage, rop);
}

// Draws a band of scans from a larger DIB. info describes the full DIB while bits starts at scan
// startScan, and srcX, srcY, width and height are in coordinates of the full DIB.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    HDC__* d = DcOf(dc);
    // The width and height limits keep the later casts to int from turning negative.
    if (!d || !info || !bits || scanLines == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return 0;
    size_t infoLength = AnnouncedInfoSize(info);
    DibInfo parsed;
    if (!ParseDibInfo(reinterpret_cast<const BYTE*>(info), infoLength, usage == DIB_PAL_COLORS, parsed, nullptr))
        return 0;
    // RLE rows have no fixed length, so a band cannot be located by stride. startScan is not used
    // here, and success is reported as the scanLines asked for.
    if (parsed.compression == BI_RLE8 || parsed.compression == BI_RLE4) {
        // Compressed DIBs are drawn whole.
        return DrawDib(dc, x, y, (int)width, (int)height, srcX, srcY, (int)width, (int)height, bits,
                       parsed.sizeImage, info, infoLength, usage, SRCCOPY) ? (int)scanLines : 0;
    }
    // Checked before the subtraction below, which is unsigned and would wrap for a start past the
    // end.
    if (startScan >= (UINT)parsed.height)
        return 0;
    UINT lines = std::min<UINT>(scanLines, (UINT)parsed.height - startScan);
    // The bits hold scans [startScan, startScan + lines): a DIB of those rows.
    std::vector<BYTE> header(parsed.infoSize);
    // A copy is patched because the caller's header is const. Masks and colour table come along,
    // so the band decodes with the same colours.
    memcpy(header.data(), info, parsed.infoSize);
    // The sign keeps the row order. The height is a 32-bit field at offset 8 of an info header,
    // but a 16-bit one at offset 6 of a core header.
    LONG bandHeight = parsed.topDown ? -(LONG)lines : (LONG)lines;
    if (!parsed.core)
        memcpy(header.data() + 8, &bandHeight, 4);
    else {
        WORD h16 = (WORD)lines;
        memcpy(header.data() + 6, &h16, 2);
    }
    size_t stride = DibStride(parsed.width, parsed.bitCount);
    DibInfo band;
    QImage image;
    if (!Decode(d, bits, stride * lines, header.data(), header.size(), usage, band, image))
        return 0;
    // Scan n is row height - 1 - n from the top of a bottom-up DIB.
    int bandTop = parsed.topDown ? (int)startScan : parsed.height - (int)startScan - (int)lines;
    // Both tops are counted from the top of the full DIB, so their difference places the source
    // inside the band. With 6 rows, srcY 0, height 6 and scans 0 and 1, bandTop is 4 and the
    // source starts at -4: the band covers just the lowest two rows.
    int srcTop = parsed.topDown ? srcY : parsed.height - srcY - (int)height;
    QRect src(srcX, srcTop - bandTop, (int)width, (int)height);
    QRect device = ToDevice(d, RECT{x, y, x + (int)width, y + (int)height});
    // The raster operation and stretch mode are fixed here; the DC's own stretch mode is not
    // consulted.
    BlitImage(d, device, image, src, false, 0, SRCCOPY, COLORONCOLOR);
    return (int)lines;
}

namespace {
// 24-bit rows written straight into the bitmap's lines (the picture
// decoders' bands).
int SetDIBitsRgb24(HBITMAP__* b, const DibInfo& parsed, UINT startScan, UINT scanLines, const BYTE* bits)
{
    if (startScan >= (UINT)parsed.height)
        return 0;
    const UINT lines = std::min<UINT>(scanLines, (UINT)parsed.height - startScan);
    const size_t stride = DibStride(parsed.width, 24);
    if (stride == 0)
        return 0;
    // Image row of the band's top line. For 10 bottom-up rows, startScan 2 with 3 lines covers
    // scans 2 to 4, which are image rows 5 to 7, so firstRow is 5.
    const int firstRow = parsed.topDown ? (int)startScan : parsed.height - (int)startScan - (int)lines;
    const int width = std::min(parsed.width, b->image.width());
    const int height = b->image.height();
    for (int y = 0; y < (int)lines; ++y) {
        const int ty = firstRow + y;
        // The DIB may be taller than the bitmap; rows outside it are skipped, while the return
        // value still counts them.
        if (ty < 0 || ty >= height)
            continue;
        // Bottom-up bits hold the band's top row last.
        const BYTE* p = bits + (size_t)(parsed.topDown ? y : (int)lines - 1 - y) * stride;
        auto* line = reinterpret_cast<QRgb*>(b->image.scanLine(ty));
        for (int x = 0; x < width; ++x, p += 3)
            line[x] = 0xFF000000u | (QRgb)p[2] << 16 | (QRgb)p[1] << 8 | p[0];
    }
    // Needed for DIB sections, whose program-visible bytes would otherwise keep the old picture.
    PushDibSection(b);
    return (int)lines;
}
} // namespace

int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
              UINT usage)
{
    auto* b = GdiCast<HBITMAP__>(bitmap);
    if (!b || !info || !bits || scanLines == 0)
        return 0;
    size_t infoLength = AnnouncedInfoSize(info);
    DibInfo parsed;
    if (!ParseDibInfo(reinterpret_cast<const BYTE*>(info), infoLength, usage == DIB_PAL_COLORS, parsed, nullptr))
        return 0;
    HDC__* d = DcOf(dc);
    // dc matters just for palette indices. With a null DC they resolve to black.
    ResolvePalette(d, parsed);
    // The pull must come before any pixel is written: the push at the end rewrites the whole
    // section, so bytes the program stored outside the updated rows survive only if the image has
    // them.
    FlushBitmap(b);
    PullDibSection(b);
    // Plain 24-bit rows need no intermediate pixel vector. Monochrome bitmaps take the general
    // path, because their colours must go through MonoOf.
    if (parsed.bitCount == 24 && parsed.compression == BI_RGB && b->bitsPixel != 1)
        return SetDIBitsRgb24(b, parsed, startScan, scanLines, static_cast<const BYTE*>(bits));
    std::vector<uint32_t> pixels;
    int firstRow = 0, rows = 0;
    if (parsed.compression == BI_RLE8 || parsed.compression == BI_RLE4) {
        // The length comes from biSizeImage, since RLE data has no length that follows from the
        // dimensions. The whole picture is decoded and startScan is ignored.
        if (!DecodeDibBits(parsed, static_cast<const BYTE*>(bits), parsed.sizeImage, pixels, nullptr))
            return 0;
        rows = parsed.height;
    } else {
        if (startScan >= (UINT)parsed.height)
            return 0;
        UINT lines = std::min<UINT>(scanLines, (UINT)parsed.height - startScan);
        // The decoder takes the height as its row count, so a copy with the band's height makes it
        // read just the lines supplied.
        DibInfo band = parsed;
        band.height = (int)lines;
        size_t stride = DibStride(parsed.width, parsed.bitCount);
        if (!DecodeDibBits(band, static_cast<const BYTE*>(bits), stride * lines, pixels, nullptr))
            return 0;
        firstRow = parsed.topDown ? (int)startScan : parsed.height - (int)startScan - (int)lines;
        rows = (int)lines;
    }
    const bool mono = b->bitsPixel == 1;
    const int width = std::min(parsed.width, b->image.width());
    const int height = b->image.height();
    for (int y = 0; y < rows; ++y) {
        int ty = firstRow + y;
        if (ty < 0 || ty >= height)
            continue;
        auto* line = reinterpret_cast<QRgb*>(b->image.scanLine(ty));
        for (int x = 0; x < width; ++x) {
            // Rows in pixels are parsed.width apart even when width was clipped to a narrower
            // bitmap.
            uint32_t p = pixels[(size_t)y * parsed.width + x];
            // Alpha 0 marks pixels an RLE stream skipped; the bitmap keeps what it had there.
            if (!(p >> 24))
                continue;
            line[x] = 0xFF000000u | (mono ? MonoOf(p & 0xFFFFFF) : (p & 0xFFFFFF));
        }
    }
    PushDibSection(b);
    return rows;
}

// Has two modes: with null bits it fills in the header and returns 1, otherwise it converts rows
// into the caller's format and returns their count. The caller's buffer must hold that many rows
// of the DWORD-aligned stride.
int GetDIBits(HDC, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT)
{
    auto* b = GdiCast<HBITMAP__>(bitmap);
    if (!b || !info)
        return 0;
    FlushBitmap(b);
    PullDibSection(b);
    BITMAPINFOHEADER& h = info->bmiHeader;
    const int w = b->image.width(), hh = b->image.height();
    if (!bits) {
        // Only the header: the bitmap's format.
        if (h.biSize < sizeof(BITMAPINFOHEADER))
            return 0;
        h.biWidth = w;
        h.biHeight = hh;
        h.biPlanes = 1;
        // A depth the caller already set is kept, and biSizeImage below is computed for it.
        if (h.biBitCount == 0)
            h.biBitCount = (WORD)(b->bitsPixel == 1 ? 1 : 32);
        h.biCompression = BI_RGB;
        h.biSizeImage = (DWORD)(DibStride(w, h.biBitCount) * (size_t)hh);
        return 1;
    }
    int bpp = h.biBitCount;
    // No scaling or cropping is done: width and absolute height must equal the bitmap's, and the
    // output is uncompressed.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth != w || (bpp != 1 && bpp != 16 && bpp != 24 && bpp != 32) ||
        (h.biCompression != BI_RGB))
        return 0;
    bool topDown = h.biHeight < 0;
    int rowsTotal = std::abs(h.biHeight);
    if (rowsTotal != hh || startScan >= (UINT)hh)
        return 0;
    UINT lines = std::min<UINT>(scanLines, (UINT)hh - startScan);
    size_t stride = DibStride(w, bpp);
    if (bpp == 1) {
        // Entry 0 is black and entry 1 white, matching the bits set below for a non-zero MonoOf
        // result.
        info->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        (&info->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
    }
    BYTE* out = static_cast<BYTE*>(bits);
    for (UINT i = 0; i < lines; ++i) {
        UINT scan = startScan + i;
        // Output rows start at the first requested scan. For a bottom-up request on 6 rows, scan 0
        // reads image row 5.
        int row = topDown ? (int)scan : hh - 1 - (int)scan;
        const auto* line = reinterpret_cast<const QRgb*>(b->image.constScanLine(row));
        BYTE* dst = out + (size_t)i * stride;
        // Clears the row padding and, at 1 bpp, gives the OR below a zero start.
        memset(dst, 0, stride);
        for (int x = 0; x < w; ++x) {
            QRgb p = line[x];
            switch (bpp) {
            case 1:
                // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
                if (MonoOf(p & 0xFFFFFF))
                    dst[x / 8] |= (BYTE)(0x80 >> (x & 7));
                break;
            case 16: {
                // Five bits per channel, red highest. Red 200, green 40, blue 8 give 25, 5 and 1,
                // which pack to 0x64A1, stored low byte first.
                WORD v = (WORD)(((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3));
                dst[2 * x] = (BYTE)v;
                dst[2 * x + 1] = (BYTE)(v >> 8);
                break;
            }
            case 24:
                dst[3 * x] = (BYTE)qBlue(p);
                dst[3 * x + 1] = (BYTE)qGreen(p);
                dst[3 * x + 2] = (BYTE)qRed(p);
                break;
            case 32:
                dst[4 * x] = (BYTE)qBlue(p);
                dst[4 * x + 1] = (BYTE)qGreen(p);
                dst[4 * x + 2] = (BYTE)qRed(p);
                dst[4 * x + 3] = 0;
                break;
            }
        }
    }
    return (int)lines;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!info)
        return nullptr;
    DibInfo parsed;
    // Just the 40 header bytes are offered to the parser, as the accepted formats need no colour
    // table.
    if (!ParseDibInfo(reinterpret_cast<const BYTE*>(info), sizeof(BITMAPINFOHEADER), false, parsed, nullptr))
        return nullptr;
    // 24 and 32 bpp uncompressed sections (the bits the program writes).
    if ((parsed.bitCount != 24 && parsed.bitCount != 32) || parsed.compression != BI_RGB)
        return nullptr;
    QImage image(parsed.width, parsed.height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    // Opaque black matches the zeroed section bytes, so image and bits agree from the start.
    image.fill(0xFF000000u);
    HBITMAP b = NewBitmap(image, 32);
    if (!b)
        return nullptr;
    b->dibSection = true;
    b->dibHeader = info->bmiHeader;
    b->dibHeader.biSizeImage = (DWORD)(DibStride(parsed.width, parsed.bitCount) * (size_t)parsed.height);
    b->dibBits.assign(b->dibHeader.biSizeImage, 0);
    // The program keeps this pointer and writes through it, so dibBits must not be resized or
    // reassigned while the bitmap lives.
    if (bits)
        *bits = b->dibBits.data();
    return b;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage)
{
    if (!header)
        return nullptr;
    int w = header->biWidth, h = std::abs(header->biHeight);
    HBITMAP b = CreateCompatibleBitmap(dc ? dc : nullptr, w, h);
    if (!b)
        return nullptr;
    // header gives the size of the bitmap, while info describes the layout of bits. The result is
    // not checked: if the bits cannot be decoded, the bitmap is still returned without them.
    if ((init & CBM_INIT) && bits && info)
        SetDIBits(dc, b, 0, (UINT)h, bits, info, usage);
    return b;
}
