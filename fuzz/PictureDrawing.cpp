// The picture drawing routines over a medium in memory, into a memory DC:
// the first input byte chooses the routine (BMP, GIF, PCX, Photoshop, TGA,
// or the BMP row reader) and, in its top bit, a palette display; the next
// two give the bitmap's width and height (1 to 64); the rest is the file.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/BmpRows.h"
#include "preview/ui/BmpDraw.h"
#include "preview/ui/GifDraw.h"
#include "preview/ui/PcxDraw.h"
#include "preview/ui/PreviewDrawingRecords.h"
#include "preview/ui/PsdDraw.h"
#include "preview/ui/TgaDraw.h"
// Qt last: its keywords clash with names of the core headers.
#include "platform/winui/GdiObjects.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int choice = data[0] & 0x7F;
    const int width = data[1] % 64 + 1, height = data[2] % 64 + 1;
    CEndedInputVolume volume(data + 3, size - 3);
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size - 3, 0, 0))
        return 0;
    winui::SetDisplayDepthForTest(data[0] & 0x80 ? 8 : 32);
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hbitmap = CreateCompatibleBitmap(hdc, width, height);
    CDC dc;
    dc.Attach(hdc);
    CBitmap bitmap;
    bitmap.Attach(hbitmap);
    HGDIOBJ old = ::SelectObject(hdc, hbitmap);
    switch (choice % 6) {
    case 0:
        KeepDrawnBmp = data[0] & 0x40 ? 1 : 0;
        DrawBmpToDc(&reader, &dc, &bitmap, width, height);
        FreeKeptBmpCopy();
        break;
    case 1: DrawGifToBitmap(&reader, &dc, &bitmap, width, height); break;
    case 2: DrawPcxToBitmap(&reader, &dc, &bitmap, width, height); break;
    case 3: DrawPsdToBitmap(&reader, &dc, &bitmap, width, height); break;
    case 4: DrawTgaToBitmap(&reader, &dc, &bitmap, width, height); break;
    default: {
        // Rows of every depth and compression; each row's pixels stay
        // within its buffer.
        static const int kBits[] = {1, 4, 8, 24};
        const int bits = kBits[(choice / 6) % 4], compression = (choice / 24) % 4;
        std::vector<BYTE> row((size_t)width * 3);
        CBmpRowReader rows(&reader, compression, bits);
        for (int y = 0; y < height && rows.IsOk(); ++y)
            if (!rows.ReadRow(row.data(), width))
                break;
        break;
    }
    }
    ::SelectObject(hdc, old);
    bitmap.DeleteObject();
    dc.DeleteDC();
    winui::SetDisplayDepthForTest(32);
    return 0;
}
