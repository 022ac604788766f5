// Ordered dithering of true-colour rows to a display palette of 256 colours
// or fewer, and the row converters the picture decoders write 24-bit rows
// (blue, green, red) with. Without a palette the converters only reorder
// bytes.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>

// One palette entry: red, green, blue, flags.
struct DitherPaletteEntry {
    BYTE red, green, blue, flags;
};

// The display's palette for one picture and the dither plans found while
// the picture is drawn (4,096 keys of 16 colours, cleared when made).
class CDitherPalette {
public:
    // count is taken as 1 to 256.
    CDitherPalette(const DitherPaletteEntry* entries, int count);
    CDitherPalette(const CDitherPalette&) = delete;
    CDitherPalette& operator=(const CDitherPalette&) = delete;

    int GetCount() const { return m_count; }
    const DitherPaletteEntry* GetEntries() const { return m_entries; }

    enum { CACHE_KEYS = 4096, PLAN_COLORS = 16 };
    struct Plan {
        DWORD valid;
        DWORD colors[PLAN_COLORS];
    };
    Plan& PlanOf(DWORD key) { return m_cache[key]; }

private:
    DitherPaletteEntry m_entries[256] = {};
    int m_count;
    std::unique_ptr<Plan[]> m_cache;
};

// The 12-bit plan key: the top four bits of each component.
inline DWORD DitherCacheKey(int red, int green, int blue)
{
    return (DWORD)(((red & 0xFF) >> 4) << 8 | (green & 0xF0) | (blue & 0xFF) >> 4);
}

// The colour drawn at (x, y) for (red, green, blue), packed red in bits 0-7,
// green 8-15, blue 16-23; the colour itself without a palette.
DWORD DitherColor(int red, int green, int blue, int x, int y, CDitherPalette* palette);

// Converters: count pixels into 3-byte blue, green, red; y is the row for the
// dither.
void DitherBgrRow(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette);
void DitherRgbRow(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette);
void DitherGreyRow(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette);
// source: indices into table, 4 bytes an entry starting red, green, blue;
// the table holds 256 entries.
void DitherIndexedRow(const BYTE* source, const BYTE* table, BYTE* destination, int count, int y,
                      CDitherPalette* palette);
// source: 16-bit little-endian pixels, 5 bits a component, red highest.
void DitherRgb555Row(const BYTE* source, BYTE* destination, int count, int y, CDitherPalette* palette);

// Resampling without dither: destination pixel i from source pixel
// sourceWidth x i / count; the three bytes reversed, or grey written thrice.
void StretchRowReversed(const BYTE* source, BYTE* destination, int sourceWidth, int count);
void StretchGreyRow(const BYTE* source, BYTE* destination, int sourceWidth, int count);
