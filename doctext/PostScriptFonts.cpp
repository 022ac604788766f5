#include "doctext/PostScriptFonts.h"

#include <cstring>

namespace {
const char* const kNames[POSTSCRIPT_FONT_COUNT] = {
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Palatino-Roman", "Palatino-Bold", "Palatino-Italic", "Palatino-BoldItalic",
    "Helvetica-Narrow", "Helvetica-Narrow-Bold", "Helvetica-Narrow-Oblique", "Helvetica-Narrow-BoldOblique",
    "Bookman-Light", "Bookman-Demi", "Bookman-LightItalic", "Bookman-DemiItalic",
    "AvantGarde-Book", "AvantGarde-Demi", "AvantGarde-BookOblique", "AvantGarde-DemiOblique",
    "NewCenturySchlbk-Roman", "NewCenturySchlbk-Bold", "NewCenturySchlbk-Italic", "NewCenturySchlbk-BoldItalic",
};
}

const char* GetPostScriptFontName(int index)
{
    return index >= 0 && index < POSTSCRIPT_FONT_COUNT ? kNames[index] : nullptr;
}

int FindPostScriptFont(const char* name)
{
    if (name)
        for (int i = 0; i < POSTSCRIPT_FONT_COUNT; ++i)
            if (strcmp(kNames[i], name) == 0)
                return i;
    return 0;
}

long MeasureProportional(const char* text, size_t length, int fontIndex, int size, bool latin2)
{
    if (!text || length == 0 || size < 8 || size > 240)
        return 0;
    if (fontIndex < 0 || fontIndex >= POSTSCRIPT_FONT_COUNT)
        fontIndex = 0;
    const WORD* widths = g_postScriptWidths[fontIndex][latin2 ? 1 : 0];
    long sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += widths[(BYTE)text[i]];
    return (sum * size + 1) / 2;
}
