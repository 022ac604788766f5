// The palette set-up around one picture's decode on a palette display.
#pragma once

#include "platform/winui/Gdi.h"

class CDitherPalette;

// Selects and realizes the fixed palette in dc, keeping the palette it
// replaced for RestoreDisplayPalette; then, when the display has 8 bits or
// fewer, the system palette's entries for the dither (null otherwise or when
// they cannot be had).
CDitherPalette* GetDisplayPaletteForDither(HDC dc);
// Selects the kept palette back into dc and frees palette (may be null).
void RestoreDisplayPalette(HDC dc, CDitherPalette* palette);
