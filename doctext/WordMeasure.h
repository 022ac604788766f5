// The text measure of the Word conversion: fixed columns (6400 milli-points
// a column) for the plain output kinds, the PostScript fonts' widths for the
// proportional ones (2 and 3). The measure state is process-wide: set when a
// font index is chosen, reset to fixed width and encoding 100.
#pragma once

#include "doctext/WordOptions.h"

#include <cstddef>

void ResetMeasure();
bool MeasureIsFixedWidth();
int MeasureEncoding();
// Sets the measure from the options and answers the font index of a font
// number with style bits (bold, italic): 0 in fixed width or when the font
// table has no PostScript name for it.
int SelectFontIndex(const WordOptions& options, int fontNumber, int style, int size);
// The same for the font named "Courier".
int SelectCourierIndex(const WordOptions& options, int size);
// Milli-points of a text: 0 when empty or the size is outside 8..240.
long MeasureText(const char* text, size_t length, int fontIndex, int size);
// The bullet of an output: U+2022 in UTF-8, byte 143 for Latin-1
// PostScript, else ".". Writes a NUL-terminated text into buffer.
void GetBulletText(int outputKind, int encoding, char* buffer, size_t size);
