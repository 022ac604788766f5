// The 32 standard PostScript fonts the proportional text measure knows:
// their names and their character widths for Latin-1 and Latin-2 bytes.
// Only the proportional output kinds use them; the plain-text conversion
// measures in fixed columns.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

const int POSTSCRIPT_FONT_COUNT = 32;

// Widths in 1/1000 em by font index, [0] Latin-1 and [1] Latin-2 bytes.
extern const WORD g_postScriptWidths[POSTSCRIPT_FONT_COUNT][2][256];

// The name of a font index ("Courier" is 0), or null outside 0..31.
const char* GetPostScriptFontName(int index);
// The index of a font name, 0 (Courier) when it is none of the 32.
int FindPostScriptFont(const char* name);
// Milli-points of a text in a font at a size in half-points: 0 for an empty
// text or a size outside 8..240.
long MeasureProportional(const char* text, size_t length, int fontIndex, int size, bool latin2);
