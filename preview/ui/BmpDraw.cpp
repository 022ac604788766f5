/*
 * Draws one BMP from an entry reader into a device context, scaled to a given size. The file
 * header gives the pixel offset, ReadDibHeader puts the DIB header and colour table at the front
 * of one memory block, and the pixel bytes are read right behind them, so that block alone feeds
 * the stretch. A short read still draws the rows it holds but returns 0. The start and size of an
 * embedded picture are per-thread inputs that must be set before the call; the header drawn last
 * and an optional copy of the block remain afterwards.
 */
#include "preview/ui/BmpDraw.h"

#include "engine/EntryReader.h"
#include "platform/afx/ui/Dc.h"
#include "platform/winui/Gdi.h"
#include "preview/BmpRows.h"
#include "preview/ui/PreviewDrawingRecords.h"

#include <algorithm>
#include <cstring>

thread_local ULONGLONG EmbeddedPictureStart = 0;
thread_local ULONGLONG EmbeddedPictureSize = 0;

namespace {
DWORD Le32(const BYTE* p)
{
    // Each byte is widened before its shift, as a top byte of 128 or more shifted by 24 would not
    // fit a signed int.
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

// The block of one drawing, freed on every way out.
struct Block {
    HGLOBAL handle = nullptr;
    BYTE* bytes = nullptr;
    SIZE_T size = 0;
    bool Allocate(SIZE_T n)
    {
        Free();
        handle = GlobalAlloc(GMEM_MOVEABLE, n);
        bytes = handle ? (BYTE*)GlobalLock(handle) : nullptr;
        size = bytes ? n : 0;
        return bytes != nullptr;
    }
    void Free()
    {
        if (handle) {
            GlobalUnlock(handle);
            GlobalFree(handle);
        }
        handle = nullptr;
        bytes = nullptr;
        size = 0;
    }
    ~Block() { Free(); }
};

void Report(int percent)
{
    if (PreviewProgressCtrl)
        ReportPreviewProgress(percent);
}
}

DWORD ReadDibHeader(CEntryReader* reader, BYTE* block, SIZE_T capacity)
{
    if (!reader || !block || capacity < 12)
        return 0;
    if (reader->Read(block, 4) != 4)
        return 0;
    const DWORD size = Le32(block);
    // Sizes 13 to 15 are refused because the longer header's bit count lies in bytes 14 and 15.
    if (size < 12 || size > capacity || (size > 12 && size < 16))
        return 0;
    if (reader->Read(block + 4, size - 4) != size - 4)
        return 0;
    DWORD bits, entries, entryBytes, compression = 0;
    if (size == 12) {
        bits = Le16(block + 10);
        entryBytes = 3;
        entries = bits <= 8 ? 1u << bits : 0;
    } else {
        bits = Le16(block + 14);
        compression = size >= 20 ? Le32(block + 16) : 0;
        const DWORD used = size >= 36 ? Le32(block + 32) : 0;
        entryBytes = 4;
        // A colour count of 0 means the full table for the depth: 4 bits give 16 entries, while
        // depths above 8 have none.
        entries = used ? used : bits <= 8 ? 1u << bits : 0;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    if (compression > 3 || entries > 256)
        return 0;
    // With at most 256 entries of 4 bytes the table stays within 1024 bytes, so the product cannot
    // overflow.
    DWORD table = entries * entryBytes;
    // The masks of a bit-field DIB follow a 40-byte header as its table.
    if (size == 40 && compression == 3)
        table += 12;
    const DWORD fit = (DWORD)std::min<SIZE_T>(table, capacity - size);
    const DWORD got = (DWORD)reader->Read(block + size, fit);
    return got == table ? size + table : size;
}

int DrawBmpToDc(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int destinationWidth, int destinationHeight)
{
    (void)bitmap;
    // Done ahead of every check, so a refused file also leaves no copy of an earlier picture.
    FreeKeptBmpCopy();
    if (!reader || !dc)
        return 0;
    const ULONGLONG start = EmbeddedPictureStart;
    reader->Seek(start);
    Report(5);
    BYTE file[14];
    if (reader->Read(file, 14) != 14)
        return 0;
    Report(10);
    // A bitmap array header is also 14 bytes long; the picture's own file header follows it and
    // replaces it in the buffer.
    if (file[0] == 'B' && file[1] == 'A' && reader->Read(file, 14) != 14)
        return 0;
    if (file[0] != 'B' || file[1] != 'M')
        return 0;
    const ULONGLONG size = EmbeddedPictureSize ? EmbeddedPictureSize : reader->GetSize();
    if (size == 0 || size >= BMP_DRAW_LIMIT || size <= 14)
        return 0;
    const DWORD offset = Le32(file + 10);
    if (offset >= size)
        return 0;

    Block block;
    if (!block.Allocate((SIZE_T)(size - 14)))
        return 0;
    const DWORD headerBytes = ReadDibHeader(reader, block.bytes, block.size);
    if (headerBytes == 0)
        return 0;
    const SIZE_T pixelBytes = (SIZE_T)(size - offset);
    // The pixel offset may point into the header or table, so the two parts can need more than the
    // file's length. With size 2000, offset 54 and 1064 header bytes, 922 bytes are left for 1946,
    // and a block of 3010 is taken. After the swap the old block is freed with larger.
    if (block.size - headerBytes < pixelBytes) {
        Block larger;
        if (!larger.Allocate(headerBytes + pixelBytes))
            return 0;
        memcpy(larger.bytes, block.bytes, headerBytes);
        std::swap(block.handle, larger.handle);
        std::swap(block.bytes, larger.bytes);
        std::swap(block.size, larger.size);
    }
    Report(25);
    // The offset counts from the picture's start, also behind an array header, not from the inner
    // file header.
    reader->Seek(start + offset);
    const SIZE_T got = (SIZE_T)reader->Read(block.bytes + headerBytes, pixelBytes);
    int result = got == pixelBytes ? 1 : 0;

    Report(60);
    const BYTE* h = block.bytes;
    const DWORD headerSize = Le32(h);
    const bool core = headerSize == 12;
    const int width = core ? Le16(h + 4) : (int)(LONG)Le32(h + 4);
    const LONG rawHeight = core ? (LONG)Le16(h + 6) : (LONG)Le32(h + 8);
    const int bits = core ? Le16(h + 10) : Le16(h + 14);
    const DWORD compression = core ? 0 : Le32(h + 16);
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -(int)rawHeight : (int)rawHeight;
    if (width <= 0 || width > 65535 || height <= 0 || height > 65535)
        return 0;

    // Uncompressed rows the file lacks are left out: the rows drawn are
    // the first ones stored, at their place in the destination.
    int rows = height;
    if (compression == 0 || compression == 3) {
        const ULONGLONG stride = BmpRowBytes((ULONGLONG)width, (ULONGLONG)bits);
        // Only whole rows count: 130 bytes read at 20 bytes a row give 6 rows.
        rows = (int)std::min<ULONGLONG>((ULONGLONG)height, got / stride);
        if (rows == 0)
            return 0;
        if (rows < height) {
            // The sign carries the row order, so it is kept when the height in the block is cut
            // down to the rows present.
            const LONG shown = topDown ? -(LONG)rows : (LONG)rows;
            if (core) {
                WORD h16 = (WORD)rows;
                memcpy(block.bytes + 6, &h16, 2);
            } else {
                memcpy(block.bytes + 8, &shown, 4);
            }
            result = 0;
        }
    }
    // A run-length DIB is decoded no further than the bytes read.
    if ((compression == 1 || compression == 2) && !core && Le32(h + 20) > got) {
        const DWORD shown = (DWORD)got;
        memcpy(block.bytes + 20, &shown, 4);
    }
    const int destinationRows = (int)((long long)destinationHeight * rows / height);
    const int top = topDown ? 0 : destinationHeight - destinationRows;

    HDC hdc = dc->GetSafeHdc();
    SetStretchBltMode(hdc, HALFTONE);
    HPALETTE previous = SelectFixedPalette(hdc);
    Report(70);
    const int drawn = StretchDIBitsChecked(hdc, 0, top, destinationWidth, destinationRows, 0, 0, width, rows,
                                           block.bytes + headerBytes, got, block.bytes, headerBytes, DIB_RGB_COLORS,
                                           SRCCOPY);
    if (drawn <= 0)
        result = 0;
    Report(90);
    if (previous)
        SelectPalette(hdc, previous, FALSE);

    if (!PreviewProgressCtrl && KeepDrawnBmp == 1) {
        KeptBmpCopy = GlobalAlloc(GMEM_MOVEABLE, block.size);
        if (!KeptBmpCopy)
            return 0;
        void* copy = GlobalLock(KeptBmpCopy);
        memcpy(copy, block.bytes, block.size);
        GlobalUnlock(KeptBmpCopy);
    }
    memset(LastDibHeader, 0, sizeof LastDibHeader);
    // Taken from the block, so a height or image size cut down above shows here too.
    memcpy(LastDibHeader, block.bytes, std::min<SIZE_T>(sizeof LastDibHeader, block.size));
    block.Free();
    Report(100);
    return result;
}
