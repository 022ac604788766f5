// Font choice and text measure of the Word conversion.
#include "doctext/WordMeasure.h"

#include "doctext/PostScriptFonts.h"
#include "doctext/WordChars.h"
#include "doctext/WordFontTable.h"

#include <algorithm>
#include <cstring>

namespace {
bool g_fixedWidth = true;
int g_measureEncoding = WORD_ENCODING_NEUTRAL;

// Every later MeasureText call uses the state set here, until the next font choice or
// ResetMeasure.
void SetMeasure(const WordOptions& options)
{
    g_fixedWidth = options.outputKind != WORD_OUTPUT_PROPORTIONAL && options.outputKind != WORD_OUTPUT_POSTSCRIPT;
    g_measureEncoding = options.encoding;
}

// An entry of -1 has no name and so ends as font index 0.
int PostScriptIndexOf(int entry)
{
    const char* name = GetFontName(entry);
    return name ? FindPostScriptFont(name) : 0;
}
}

void ResetMeasure()
{
    g_fixedWidth = true;
    g_measureEncoding = WORD_ENCODING_NEUTRAL;
}

bool MeasureIsFixedWidth()
{
    return g_fixedWidth;
}

int MeasureEncoding()
{
    return g_measureEncoding;
}

// The mask keeps the bold and italic bits, so an underline bit does not spoil the exact style
// match. Fixed width returns before the table is asked.
int SelectFontIndex(const WordOptions& options, int fontNumber, int style, int)
{
    SetMeasure(options);
    if (g_fixedWidth)
        return 0;
    return PostScriptIndexOf(FindFontByNumber(fontNumber, style & 0x03));
}

int SelectCourierIndex(const WordOptions& options, int)
{
    SetMeasure(options);
    if (g_fixedWidth)
        return 0;
    return PostScriptIndexOf(FindFontByName("Courier", 0));
}

// Needs a font index chosen under the current measure, since the width mode and encoding come from
// the shared state.
long MeasureText(const char* text, size_t length, int fontIndex, int size)
{
    if (!text || length == 0 || size < 8 || size > 240)
        return 0;
    if (g_fixedWidth) {
        // UTF-8 counts columns, not bytes: a three-byte character two columns wide measures 12800,
        // not 19200.
        if (g_measureEncoding == WORD_ENCODING_UTF8)
            return (long)Utf8Columns(text, length) * 6400;
        return (long)length * 6400;
    }
    return MeasureProportional(text, length, fontIndex, size, g_measureEncoding == WORD_ENCODING_LATIN2);
}

void GetBulletText(int outputKind, int encoding, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    // Leaves an empty text when the buffer has room for the terminator alone.
    buffer[0] = 0;
    if (encoding == WORD_ENCODING_UTF8) {
        EncodeUtf8(0x2022, buffer, (int)std::min<size_t>(size, 64));
    } else if (size >= 2) {
        buffer[0] = (encoding == WORD_ENCODING_LATIN1 && outputKind == WORD_OUTPUT_POSTSCRIPT) ? (char)143 : '.';
        buffer[1] = 0;
    }
}
