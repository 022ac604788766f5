/*
 * Walks the blocks of a GIF up to its first image and decodes that image into a bitmap, one row at
 * a time. DrawGifToBitmap checks the signature and screen, then loops over block introducers,
 * handing extensions to SkipGifExtension and the image to DrawGifImage. One colour table and one
 * transparent index travel through the walk: the global table and a graphic control set them, and
 * the image uses both. The readers share one stream position, so blocks must be read in file
 * order.
 */
#include "preview/ui/GifDraw.h"

#include "filetypes/GifReader.h"
#include "filetypes/StructureBytes.h"
#include "platform/afx/ui/Dc.h"
#include "platform/winui/Gdi.h"
#include "preview/ui/PreviewDrawingRecords.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
const int kPassStep[4] = {8, 8, 4, 2};
const int kPassStart[4] = {0, 4, 2, 1};

// Starting at -8 makes the first call's step of 8 land on row 0.
thread_local int t_interlacedRow = -8;
thread_local int t_interlacedPass = 0;

// Entries are 4 bytes apart though the file packs 3, so the spare byte is left alone; table needs
// entries * 4 bytes.
bool ReadTable(CStructureBytes& bytes, BYTE* table, int entries)
{
    for (int i = 0; i < entries; ++i)
        if (bytes.Read(table + i * 4, 3) != 3)
            return false;
    return true;
}
}

int SkipGifSubBlocks(CStructureBytes& bytes)
{
    for (;;) {
        BYTE size;
        if (!bytes.ReadByte(size))
            return 0;
        if (size == 0)
            return 1;
        // A skip beyond the data shows up as a failed size read on the next turn.
        bytes.Skip(size);
    }
}

int SkipGifExtension(CStructureBytes& bytes, int* transparent)
{
    BYTE label;
    if (!bytes.ReadByte(label))
        return 0;
    bool read;
    switch (label) {
    case 0x01: {
        CGifPlainTextBlock text;
        read = text.Read(bytes);
        break;
    }
    case 0xF9: {
        CGifGraphicControlBlock control;
        read = control.Read(bytes);
        // A later control without transparency clears an earlier index.
        if (read && transparent)
            *transparent = control.HasTransparency() ? control.m_transparentIndex : -1;
        break;
    }
    case 0xFE: read = true; break;
    case 0xFF: {
        CGifApplicationBlock application;
        read = application.Read(bytes);
        break;
    }
    // Nothing behind an unknown label is consumed, so the caller resumes at the very next byte.
    default: return 0;
    }
    return read ? SkipGifSubBlocks(bytes) : 0;
}

// The result can lie outside the image, so callers must check it: height 3 gives 0, 4, 2, 1.
int NextInterlacedGifRow(int height)
{
    t_interlacedRow += kPassStep[t_interlacedPass];
    if (t_interlacedRow >= height) {
        // After the fourth pass the next image starts again at pass 0.
        t_interlacedPass = (t_interlacedPass + 1) & 3;
        t_interlacedRow = kPassStart[t_interlacedPass];
    }
    return t_interlacedRow;
}

int DrawGifImage(CStructureBytes& bytes, CDC* dc, CBitmap* bitmap, int width, int height, BYTE* table,
                 int transparent)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;

    CGifImageDescriptor image;
    if (!image.Read(bytes))
        return 0;
    // A local table overwrites the caller's from entry 0; entries beyond its size keep their
    // global colours.
    if (image.HasLocalColorTable() && !ReadTable(bytes, table, image.LocalColorTableSize()))
        return 0;
    BYTE minimumCodeSize;
    if (!bytes.ReadByte(minimumCodeSize))
        return 0;
    DWORD count = 0;
    std::unique_ptr<CGifLzwDecoder> lzw(new (std::nothrow) CGifLzwDecoder(bytes, count));
    if (!lzw || lzw->Init(minimumCodeSize) < 0)
        return 0;
    std::vector<BYTE> row;
    try {
        row.assign((size_t)((24 * (ULONGLONG)width + 31) / 32 * 4), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const HDC hdc = dc->GetSafeHdc();
    const HBITMAP target = (HBITMAP)*bitmap;
    const bool interlaced = image.IsInterlaced();
    int y = 0, pass = 0, x = 0;
    // Rows wrap at the bitmap's width, whatever size the image descriptor gives.
    while (y < height) {
        const int index = lzw->Next();
        // Data that end early still count as decoded, but a row not yet full is never written.
        if (index < 0)
            break;
        if (index > 255)
            return 0;
        // With transparency a row starts from what the bitmap holds, so
        // that transparent pixels leave it showing.
        if (x == 0 && transparent >= 0)
            GetDIBits(hdc, target, (UINT)(height - 1 - y), 1, row.data(), &info, DIB_RGB_COLORS);
        if (index != transparent) {
            BYTE* p = &row[(size_t)x * 3];
            p[0] = table[index * 4 + 2];
            p[1] = table[index * 4 + 1];
            p[2] = table[index * 4];
        }
        if (++x < width)
            continue;
        // The positive biHeight makes the DIB bottom-up, so row y is scan line height - 1 - y.
        SetDIBits(hdc, target, (UINT)(height - 1 - y), 1, row.data(), &info, DIB_RGB_COLORS);
        x = 0;
        if (!interlaced) {
            ++y;
            continue;
        }
        y += kPassStep[pass];
        // Passes without a row in the image are stepped over: at height 3, y goes from 0 to 8,
        // then 4, then 2.
        while (y >= height && pass < 3) {
            ++pass;
            y = kPassStart[pass];
        }
        if (y >= height)
            break;
    }
    memset(LastDibHeader, 0, sizeof LastDibHeader);
    memcpy(LastDibHeader, &info.bmiHeader, sizeof info.bmiHeader);
    return 1;
}

int DrawGifToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height)
{
    if (!reader || !dc || !bitmap || width <= 0 || height <= 0)
        return 0;
    reader->Seek(0);
    CStructureBytes bytes(reader);
    CGifSignature signature;
    CGifScreenDescriptor screen;
    if (!signature.Read(bytes) || !signature.IsValid() || !screen.Read(bytes))
        return 0;
    BYTE table[256 * 4] = {};
    // The transparent index of the graphic control before the image.
    int transparent = -1;
    if (screen.HasGlobalColorTable() && !ReadTable(bytes, table, screen.GlobalColorTableSize()))
        return 0;
    for (;;) {
        BYTE introducer;
        if (!bytes.ReadByte(introducer))
            return 0;
        switch (introducer) {
        case 0x2C:
            // The image's own result is dropped, so a failed decode also answers 1.
            DrawGifImage(bytes, dc, bitmap, width, height, table, transparent);
            return 1;
        case 0x21:
            // An extension that cannot be passed leaves the next byte to
            // decide, as the walk reads on.
            SkipGifExtension(bytes, &transparent);
            continue;
        case 0x3B: return 0;
        case 0x00: return 1;
        default: return 0;
        }
    }
}
