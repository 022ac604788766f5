// Character translation, UTF-8, column widths and number texts.
#include "doctext/WordChars.h"

#include "doctext/WordCharTables.h"
#include "doctext/WordCharacterMap.h"
#include "doctext/WordOptions.h"

#include <cstdio>

namespace {
// Positions 140..159 of the PostScript Latin-1 output.
int PostScriptLatin1(int c)
{
    switch (c) {
    case 0x0152: return 154;
    case 0x0153: return 155;
    case 0x2013: return 151;
    case 0x2014: return 152;
    case 0x2018: return 144;
    case 0x2019: return 145;
    case 0x201C: return 148;
    case 0x201D: return 149;
    case 0x201E: return 150;
    case 0x2020: return 156;
    case 0x2021: return 157;
    case 0x2022: case 0x2663: return 143;
    case 0x2026: return 140;
    case 0x2030: return 142;
    case 0x2039: return 146;
    case 0x203A: return 147;
    case 0x2122: return 141;
    case 0x2212: return 153;
    case 0xFB01: return 158;
    case 0xFB02: return 159;
    default: return 0;
    }
}

// The 8-bit stand-in of a character above 255 (0 for nothing).
int EightBitFallback(int c)
{
    if ((c >= 0x2000 && c <= 0x2009) || c == 0x2591 || c == 0x2592 || c == 0x2593)
        return ' ';
    if ((c >= 0x200A && c <= 0x200F) || c == 0x202A || c == 0x202B || c == 0x2122)
        return 0;
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x203F || c == 0x20DF || c == 0x2212 || c == 0x2500 || c == 0x2550)
        return '-';
    if ((c >= 0x2018 && c <= 0x201B) || c == 0x2032)
        return '\'';
    if ((c >= 0x201C && c <= 0x201F) || c == 0x2033)
        return '"';
    if (c == 0x2020 || c == 0x25A0 || (c >= 0x250C && c <= 0x253C) || (c >= 0x2554 && c <= 0x256C))
        return '+';
    switch (c) {
    case 0x0192: return 'f';
    case 0x02C6: case 0x2191: return '^';
    case 0x02DC: case 0x223C: return '~';
    case 0x03A7: return 'X';
    case 0x03C5: case 0x2193: return 'v';
    case 0x2016: case 0x2502: case 0x2551: return '|';
    case 0x2017: return '_';
    case 0x2021: return '#';
    case 0x2022: case 0x2024: case 0x2026: case 0x2663: return '.';
    case 0x2023: case 0x2039: case 0x2190: return '<';
    case 0x203A: case 0x2192: return '>';
    case 0x2044: case 0x2215: return '/';
    case 0x20AC: return 'E';
    case 0x20DD: case 0x20DE: return 'O';
    case 0x212A: return 'K';
    case 0x2211: return 'S';
    case 0x2217: return '*';
    case 0x2236: return ':';
    default: return '?';
    }
}
}

int TranslateChar(int code, int version, bool oldMac, int noteKind)
{
    return TranslateChar(code, version, WORD_OUTPUT_PLAIN, WORD_ENCODING_UTF8, oldMac, noteKind);
}

int TranslateChar(int code, int version, int outputKind, int encoding, bool oldMac, int noteKind)
{
    int c = code & 0xFFFF;
    if (oldMac) {
        if (c >= 0x80 && c <= 0xFF)
            c = kMacRomanHigh[c - 0x80];
    } else if (version == 0) {
        if (c >= 0x80 && c <= 0xFF)
            c = kDos850High[c - 0x80];
    } else if (encoding == WORD_ENCODING_LATIN2) {
        if ((c >= 0x80 && c <= 0x9F) || (version < 8 && c >= 0xA0 && c <= 0xFF))
            c = kWindows1250High[c - 0x80];
    } else if (c >= 0x80 && c <= 0x9F) {
        c = kWindows1252High[c - 0x80];
    }
    if (c >= 0xF020 && c <= 0xF0FF)
        c = kSymbolPrivate[c - 0xF020];
    switch (c) {
    case 0: case 3: case 4: case 5: case 8: case 10: case 31: case 0x2027:
        return 0;
    case 1: case 7: case 9: case 11: case 12: case 13: case 14:
        return c;
    case 2:
        return noteKind == 0 ? WORD_CHAR_FOOTNOTE : noteKind == 1 ? WORD_CHAR_ENDNOTE : WORD_CHAR_NOTE;
    case 30:
        return '-';
    default:
        break;
    }
    if (encoding != WORD_ENCODING_UTF8 && c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;
    if (outputKind == WORD_OUTPUT_POSTSCRIPT && encoding == WORD_ENCODING_LATIN1)
        if (int p = PostScriptLatin1(c))
            return p;
    if (c < 32 || c == 127)
        return 0;
    if (c <= 126 || encoding == WORD_ENCODING_UTF8)
        return c;
    int mapped = LookupCharacterMap((unsigned)c);
    if (mapped >= 0)
        return mapped;
    if (c >= 160 && c <= 255)
        return c;
    return EightBitFallback(c);
}

void ConvertUtf16Name(const WORD* name, char* buffer, size_t count)
{
    if (!buffer || count == 0)
        return;
    size_t i = 0;
    for (; name && i < count && name[i] != 0; ++i) {
        int t = TranslateChar(name[i], 8, 0, WORD_ENCODING_NEUTRAL, false, 2);
        buffer[i] = t == 0 ? '?' : (char)t;
    }
    for (; i < count; ++i)
        buffer[i] = 0;
}

size_t Utf16Length(const WORD* text)
{
    size_t n = 0;
    while (text && text[n] != 0)
        ++n;
    return n * 2;
}

int ToUpperLatin1(int c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if ((c >= 224 && c <= 246) || (c >= 248 && c <= 254))
        return c - 0x20;
    return c;
}

int EncodeUtf8(unsigned code, char* buffer, int size)
{
    int need = code < 0x80 ? 1 : code < 0x800 ? 2 : code <= 0xFFFF ? 3 : code < 0x200000 ? 4 : 0;
    if (size < 1)
        return 0;
    if (need == 0 || size < need + 1) {
        buffer[0] = 0;
        return 0;
    }
    std::string s;
    AppendUtf8(s, code);
    for (int i = 0; i < need; ++i)
        buffer[i] = s[(size_t)i];
    buffer[need] = 0;
    return need;
}

void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else if (code <= 0xFFFF) {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x200000) {
        out += (char)(0xF0 | (code >> 18));
        out += (char)(0x80 | ((code >> 12) & 0x3F));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

bool IsCombining(unsigned c)
{
    if (c < 0x0300 || c > 0xFFFB)
        return false;
    int lo = 0, hi = 99;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (c < kCombiningRanges[mid][0])
            hi = mid - 1;
        else if (c > kCombiningRanges[mid][1])
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

int ColumnWidth(unsigned c)
{
    if (c == 0)
        return 0;
    if (c < 32 || (c >= 127 && c < 160))
        return -1;
    if (c < 0x300)
        return 1;
    if (IsCombining(c))
        return 0;
    if (c < 0x1100)
        return 1;
    if (c <= 0x115F)
        return 2;
    if (c >= 0x2E80 && c <= 0xA4CF && c != 0x300A && c != 0x300B && c != 0x301A && c != 0x301B && c != 0x303F)
        return 2;
    if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE6F) ||
        (c >= 0xFF00 && c <= 0xFF5F) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x2FFFF))
        return 2;
    return 1;
}

int Utf8Columns(const char* text, size_t length)
{
    int columns = 0;
    size_t i = 0;
    while (i < length) {
        unsigned char lead = (unsigned char)text[i];
        int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead <= 0xF7 ? 4 : lead <= 0xFB ? 5 : 6;
        unsigned code = n == 1 ? lead : (unsigned)(lead & (0x7F >> n));
        size_t k = 1;
        for (; k < (size_t)n && i + k < length; ++k)
            code = (code << 6) | ((unsigned char)text[i + k] & 0x3F);
        i += k;
        int w = ColumnWidth(code);
        if (w > 0)
            columns += w;
    }
    return columns;
}

std::string FormatRoman(unsigned n, bool upper)
{
    static const struct { unsigned value; const char* text; } steps[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    n %= 4000;
    std::string out;
    for (const auto& s : steps)
        while (n >= s.value) {
            out += s.text;
            n -= s.value;
        }
    if (upper)
        for (char& c : out)
            c = (char)(c - 0x20);
    return out;
}

std::string FormatLetters(unsigned n, bool upper)
{
    if (n == 0 || n > 18278)
        return std::string();
    std::string out;
    const char base = upper ? 'A' : 'a';
    if (n <= 26) {
        out += (char)(base + n - 1);
    } else if (n <= 702) {
        unsigned m = n - 27;
        out += (char)(base + m / 26);
        out += (char)(base + m % 26);
    } else {
        unsigned m = n - 703;
        out += (char)(base + m / 676);
        out += (char)(base + (m / 26) % 26);
        out += (char)(base + m % 26);
    }
    return out;
}

std::string FormatOrdinal(unsigned n)
{
    const char* suffix = "th";
    if (n % 10 == 1 && n != 11)
        suffix = "st";
    else if (n % 10 == 2 && n != 12)
        suffix = "nd";
    else if (n % 10 == 3 && n != 13)
        suffix = "rd";
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%u%s", n, suffix);
    return buffer;
}
