#include "preview/PictureMeasures.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

namespace {
DWORD Le16(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}
}

int MeasurePcxLength(CEntryReader* reader, unsigned* length)
{
    if (!reader || !length)
        return 0;
    CStructureBytes bytes(reader);
    BYTE h[128];
    if (bytes.Read(h, 128) != 128)
        return 0;
    unsigned count = 128;
    if (h[0] != 10 || h[1] != 5) {
        *length = count;
        return 0;
    }
    DWORD bits = h[3] ? h[3] : 1, planes = h[65] ? h[65] : 1;
    LONG width = (LONG)Le16(h + 8) - (LONG)Le16(h + 4) + 1;
    LONG height = (LONG)Le16(h + 10) - (LONG)Le16(h + 6) + 1;
    ULONGLONG rowBytes = (ULONGLONG)((bits * planes + 7) / 8) * (ULONGLONG)(width > 0 ? width : 0);
    if (width <= 0 || width > 65535 || height <= 0 || height > 65535 || rowBytes == 0 || rowBytes >= 65536) {
        *length = 0;
        return 0;
    }
    // Each row holds the bytes per line of every plane; a run that crosses
    // the row's end ends the walk.
    ULONGLONG lineBytes = (ULONGLONG)Le16(h + 66) * planes;
    bool ok = true;
    for (LONG y = 0; y < height && ok; ++y) {
        ULONGLONG filled = 0;
        while (filled < lineBytes) {
            BYTE c;
            if (!bytes.ReadByte(c)) {
                ok = false;
                break;
            }
            ++count;
            DWORD run = 1;
            if ((c & 0xC0) == 0xC0) {
                run = c & 0x3F;
                if (!bytes.ReadByte(c)) {
                    ok = false;
                    break;
                }
                ++count;
            }
            filled += run;
            if (filled > lineBytes) {
                ok = false;
                break;
            }
        }
    }
    if (ok && bits == 8 && planes == 1) {
        BYTE marker;
        if (bytes.ReadByte(marker)) {
            ++count;
            BYTE rgb[3];
            for (int i = 0; i < 256 && bytes.Read(rgb, 3) == 3; ++i)
                count += 3;
        }
    }
    *length = count;
    return 1;
}
