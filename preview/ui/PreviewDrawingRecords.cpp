/*
 * Builds a fixed 256-colour palette, sizes and allocates DIB memory blocks, and passes drawing
 * progress to a bar. The colour table is filled once and copied into a palette, whose shared
 * handle is made and deleted under one mutex. A DIB header is filled in before its colour table is
 * measured, because the measuring functions read the size, depth and used-colour count from the
 * header itself. The drawing records are thread_local, so they need no lock, but a value set on
 * one thread has to be set again on another.
 */
#include "preview/ui/PreviewDrawingRecords.h"

#include "preview/ProgressPosition.h"

#include "platform/afx/ui/Controls.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Threads.h"
#include "platform/winui/CommCtrl.h"

#include <cstring>
#include <mutex>

thread_local BYTE LastDibHeader[LAST_DIB_HEADER_BYTES] = {};
thread_local HGLOBAL KeptBmpCopy = nullptr;
thread_local DWORD KeepDrawnBmp = 0;
thread_local CProgressCtrl* PreviewProgressCtrl = nullptr;
thread_local SIZE_T DibBlockBytes = 0;

namespace {
std::mutex g_paletteLock;
HPALETTE g_fixedPalette = nullptr;

// The four groups must add up to exactly 256, since put does not check n: 16 system colours, 216
// cube colours less 6 greys (210), 18 greys and 12 extra colours.
struct FixedTable {
    PALETTEENTRY entries[256] = {};
    FixedTable()
    {
        static const BYTE kSystem[16][3] = {
            {255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 255, 255}, {0, 255, 0},
            {0, 0, 255},     {192, 192, 192}, {128, 128, 128}, {128, 128, 0}, {128, 0, 128}, {128, 0, 0},
            {0, 128, 128},   {0, 128, 0},   {0, 0, 128},   {0, 0, 0}};
        static const BYTE kCube[6] = {218, 182, 145, 109, 72, 36};
        static const BYTE kGreys[18] = {241, 228, 215, 201, 188, 174, 161, 147, 134,
                                        120, 107, 94,  80,  67,  53,  40,  26,  13};
        static const BYTE kLast[12][3] = {{192, 192, 0}, {192, 0, 192}, {192, 0, 0}, {0, 192, 192},
                                          {0, 192, 0},   {0, 0, 192},   {64, 64, 0},  {64, 0, 64},
                                          {64, 0, 0},    {0, 64, 64},   {0, 64, 0},   {0, 0, 64}};
        int n = 0;
        auto put = [&](BYTE r, BYTE g, BYTE b) { entries[n++] = PALETTEENTRY{r, g, b, 0}; };
        for (const auto& c : kSystem)
            put(c[0], c[1], c[2]);
        for (BYTE r : kCube)
            for (BYTE g : kCube)
                for (BYTE b : kCube)
                    if (!(r == g && g == b))
                        put(r, g, b);
        for (BYTE v : kGreys)
            put(v, v, v);
        for (const auto& c : kLast)
            put(c[0], c[1], c[2]);
    }
};
}

void ReportPreviewProgress(int percent)
{
    CProgressCtrl* bar = PreviewProgressCtrl;
    if (bar && bar->m_hWnd)
        SendProgressPosition(bar->m_hWnd, percent);
}

void FreeKeptBmpCopy()
{
    if (KeptBmpCopy)
        GlobalFree(KeptBmpCopy);
    KeptBmpCopy = nullptr;
}

const PALETTEENTRY* FixedPaletteEntries()
{
    // Built on the first call; C++ guarantees that threads arriving together wait for one
    // construction.
    static const FixedTable table;
    return table.entries;
}

HPALETTE CreateFixedPalette()
{
    // Version and count take 4 bytes and 256 entries of 4 bytes take 1024, so 1028 of these bytes
    // are used.
    const SIZE_T kBlockBytes = 1032;
    HGLOBAL block = GlobalAlloc(GHND, kBlockBytes);
    if (!block)
        return nullptr;
    auto* logical = (LOGPALETTE*)GlobalLock(block);
    HPALETTE palette = nullptr;
    if (logical) {
        logical->palVersion = 0x300;
        logical->palNumEntries = 256;
        memcpy(logical->palPalEntry, FixedPaletteEntries(), 256 * sizeof(PALETTEENTRY));
        palette = ::CreatePalette(logical);
        GlobalUnlock(block);
    }
    // CreatePalette has made its own copy of the entries, so the block can go whether or not it
    // succeeded.
    GlobalFree(block);
    return palette;
}

HPALETTE SelectFixedPalette(HDC dc)
{
    HPALETTE palette;
    {
        std::lock_guard<std::mutex> hold(g_paletteLock);
        // A failed creation leaves the handle null, so the next call tries again.
        if (!g_fixedPalette)
            g_fixedPalette = CreateFixedPalette();
        palette = g_fixedPalette;
    }
    if (!palette)
        return nullptr;
    HPALETTE before = ::SelectPalette(dc, palette, TRUE);
    ::RealizePalette(dc);
    return before;
}

void DeleteFixedPalette()
{
    // The palette should be out of every device context by now: callers first select back the
    // handle SelectFixedPalette gave them.
    std::lock_guard<std::mutex> hold(g_paletteLock);
    if (g_fixedPalette)
        DeleteObject(g_fixedPalette);
    g_fixedPalette = nullptr;
}

HGLOBAL AllocDibBlock(int width, int height, ULONGLONG bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    WORD bits = bitsPerPixel <= 1 ? 1 : bitsPerPixel <= 4 ? 4 : bitsPerPixel <= 8 ? 8 : bitsPerPixel <= 24 ? 24 : 4;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = 0;
    const ULONGLONG pixels = (ULONGLONG)width * (ULONGLONG)height;
    header.biSizeImage = (DWORD)(pixels * bits / 8);
    header.biXPelsPerMeter = 2834;
    header.biYPelsPerMeter = 2834;
    // Rows are padded to 4 bytes: 33 pixels of 1 bit give (33 + 31) / 32 = 2 units, or 8 bytes.
    const ULONGLONG rowBytes = ((ULONGLONG)width * bits + 31) / 32 * 4;
    const ULONGLONG total = sizeof(BITMAPINFOHEADER) + DibColorTableBytes(&header) + rowBytes * (ULONGLONG)height;
    // Where SIZE_T has 32 bits, the cast below would cut a larger total and allocate too small a
    // block.
    if (total > (ULONGLONG)(SIZE_T)-1)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GHND, (SIZE_T)total);
    if (!block)
        return nullptr;
    // Set after a successful allocation, so a failed call leaves the earlier size in place.
    DibBlockBytes = (SIZE_T)total;
    void* at = GlobalLock(block);
    memcpy(at, &header, sizeof(header));
    GlobalUnlock(block);
    return block;
}

WORD DibColorCount(const void* header)
{
    if (!header)
        return 0;
    DWORD size;
    memcpy(&size, header, 4);
    WORD bits;
    if (size == sizeof(BITMAPINFOHEADER)) {
        const auto* info = (const BITMAPINFOHEADER*)header;
        // A stated count wins over the depth: a 24-bit header with 3 used colours gives 3, not 0.
        if (info->biClrUsed)
            return (WORD)info->biClrUsed;
        bits = info->biBitCount;
    } else {
        // A core header has no used-colour field, so the depth alone decides.
        bits = ((const BITMAPCOREHEADER*)header)->bcBitCount;
    }
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

WORD DibColorTableBytes(const void* header)
{
    if (!header)
        return 0;
    DWORD size;
    memcpy(&size, header, 4);
    return (WORD)(DibColorCount(header) * (size == sizeof(BITMAPINFOHEADER) ? 4 : 3));
}
