/*
 * Lends a device context the fixed palette and, on displays of up to 8 bits in all, builds a
 * dither palette from the system colours. The replaced palette waits in a per-thread slot, so each
 * get needs its restore on the same thread before the next get, even when null was returned.
 */
#include "preview/ui/DisplayPalette.h"

#include "preview/DitherRows.h"
#include "preview/ui/PreviewDrawingRecords.h"

#include <new>

namespace {
// The palette the fixed one replaced, per thread.
thread_local HPALETTE t_savedPalette = nullptr;
}

CDitherPalette* GetDisplayPaletteForDither(HDC dc)
{
    t_savedPalette = SelectFixedPalette(dc);
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    const int planes = GetDeviceCaps(dc, PLANES);
    if (bits >= 16 || bits <= 0 || planes <= 0)
        return nullptr;
    const int depth = bits * planes;
    if (depth > 8)
        return nullptr;
    // For example, 4 bits on 1 plane give 16 entries; depth 8 fills the 256 of both arrays.
    const int count = 1 << depth;
    PALETTEENTRY system[256] = {};
    if (GetSystemPaletteEntries(dc, 0, (UINT)count, system) == 0)
        return nullptr;
    DitherPaletteEntry entries[256];
    for (int i = 0; i < count; ++i)
        entries[i] = {system[i].peRed, system[i].peGreen, system[i].peBlue, system[i].peFlags};
    try {
        return new CDitherPalette(entries, count);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void RestoreDisplayPalette(HDC dc, CDitherPalette* palette)
{
    if (t_savedPalette)
        SelectPalette(dc, t_savedPalette, FALSE);
    t_savedPalette = nullptr;
    delete palette;
}
