#include "html/HtmlText.h"

#include "mail/mime/MimeDecoder.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const HtmlEntityRow kEntities[] = {
    {"&quot;", 0x22},   {"&amp;", 0x26},    {"&lt;", 0x3C},     {"&gt;", 0x3E},
    {"&nbsp;", 0xA0},   {"&iexcl;", 0xA1},  {"&cent;", 0xA2},   {"&pound;", 0xA3},  {"&curren;", 0xA4},
    {"&yen;", 0xA5},    {"&brvbar;", 0xA6}, {"&sect;", 0xA7},   {"&uml;", 0xA8},    {"&copy;", 0xA9},
    {"&ordf;", 0xAA},   {"&laquo;", 0xAB},  {"&not;", 0xAC},    {"&shy;", 0xAD},    {"&reg;", 0xAE},
    {"&macr;", 0xAF},   {"&deg;", 0xB0},    {"&plusmn;", 0xB1}, {"&sup2;", 0xB2},   {"&sup3;", 0xB3},
    {"&acute;", 0xB4},  {"&micro;", 0xB5},  {"&para;", 0xB6},   {"&middot;", 0xB7}, {"&cedil;", 0xB8},
    {"&sup1;", 0xB9},   {"&ordm;", 0xBA},   {"&raquo;", 0xBB},  {"&frac14;", 0xBC}, {"&frac12;", 0xBD},
    {"&frac34;", 0xBE}, {"&iquest;", 0xBF}, {"&Agrave;", 0xC0}, {"&Aacute;", 0xC1}, {"&Acirc;", 0xC2},
    {"&Atilde;", 0xC3}, {"&Auml;", 0xC4},   {"&Aring;", 0xC5},  {"&AElig;", 0xC6},  {"&Ccedil;", 0xC7},
    {"&Egrave;", 0xC8}, {"&Eacute;", 0xC9}, {"&Ecirc;", 0xCA},  {"&Euml;", 0xCB},   {"&Igrave;", 0xCC},
    {"&Iacute;", 0xCD}, {"&Icirc;", 0xCE},  {"&Iuml;", 0xCF},   {"&ETH;", 0xD0},    {"&Ntilde;", 0xD1},
    {"&Ograve;", 0xD2}, {"&Oacute;", 0xD3}, {"&Ocirc;", 0xD4},  {"&Otilde;", 0xD5}, {"&Ouml;", 0xD6},
    {"&times;", 0xD7},  {"&Oslash;", 0xD8}, {"&Ugrave;", 0xD9}, {"&Uacute;", 0xDA}, {"&Ucirc;", 0xDB},
    {"&Uuml;", 0xDC},   {"&Yacute;", 0xDD}, {"&THORN;", 0xDE},  {"&szlig;", 0xDF},  {"&agrave;", 0xE0},
    {"&aacute;", 0xE1}, {"&acirc;", 0xE2},  {"&atilde;", 0xE3}, {"&auml;", 0xE4},   {"&aring;", 0xE5},
    {"&aelig;", 0xE6},  {"&ccedil;", 0xE7}, {"&egrave;", 0xE8}, {"&eacute;", 0xE9}, {"&ecirc;", 0xEA},
    {"&euml;", 0xEB},   {"&igrave;", 0xEC}, {"&iacute;", 0xED}, {"&icirc;", 0xEE},  {"&iuml;", 0xEF},
    {"&eth;", 0xF0},    {"&ntilde;", 0xF1}, {"&ograve;", 0xF2}, {"&oacute;", 0xF3}, {"&ocirc;", 0xF4},
    {"&otilde;", 0xF5}, {"&ouml;", 0xF6},   {"&divide;", 0xF7}, {"&oslash;", 0xF8}, {"&ugrave;", 0xF9},
    {"&uacute;", 0xFA}, {"&ucirc;", 0xFB},  {"&uuml;", 0xFC},   {"&yacute;", 0xFD}, {"&thorn;", 0xFE},
    {"&yuml;", 0xFF},
    {"&OElig;", 0x45},  {"&oelig;", 0x65},  {"&Scaron;", 0x53}, {"&scaron;", 0x73}, {"&Yuml;", 0xFF},
    {"&fnof;", 0x66},   {"&circ;", 0x5E},   {"&tilde;", 0x7E},  {"&ndash;", 0x2D},  {"&mdash;", 0x2D},
    {"&lsquo;", 0x91},  {"&rsquo;", 0x92},  {"&sbquo;", 0x2C},  {"&ldquo;", 0x22},  {"&rdquo;", 0x22},
    {"&bdquo;", 0x84},  {"&dagger;", 0x86}, {"&Dagger;", 0x87}, {"&bull;", 0x95},   {"&hellip;", 0x85},
    {"&permil;", 0x89}, {"&lsaquo;", 0x8B}, {"&rsaquo;", 0x9B}, {"&euro;", 0x80},   {"&trade;", 0x99},
    {"", 0},
};
static_assert(sizeof kEntities / sizeof kEntities[0] == 126, "125 rows and the end row");

struct Latin1Row {
    unsigned char utf8[2];
    unsigned char byte;
};

struct Latin1Table {
    Latin1Row rows[97];
    constexpr Latin1Table() : rows{}
    {
        for (int b = 0xA0; b <= 0xFF; ++b)
            rows[b - 0xA0] = Latin1Row{{(unsigned char)(0xC0 | (b >> 6)), (unsigned char)(0x80 | (b & 0x3F))},
                                       (unsigned char)b};
        rows[96] = Latin1Row{{0, 0}, 0};
    }
};
constexpr Latin1Table kLatin1;

size_t EntityLength(const HtmlEntityRow& row)
{
    return strlen(row.reference);
}

// The value of a numeric reference after "&#": decimal as the C run-time
// reads it (blanks, a sign, digits), or hexadecimal after "x". Values beyond
// the last character stay at 0x110000; a negative value reads -1.
int64_t ReferenceValue(const unsigned char* p)
{
    int64_t value = 0;
    auto add = [&value](int base, int digit) {
        value = value * base + digit;
        if (value > 0x110000)
            value = 0x110000;
    };
    if (*p == 'x' || *p == 'X') {
        for (++p;; ++p) {
            int d = *p >= '0' && *p <= '9' ? *p - '0'
                    : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                    : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                             : -1;
            if (d < 0)
                return value;
            add(16, d);
        }
    }
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    while (*p >= '0' && *p <= '9')
        add(10, *p++ - '0');
    return negative && value ? -1 : value;
}

struct NamedReference {
    const char* name;
    uint32_t first, second;
};

const NamedReference kNamedReferences[] = {
#include "html/HtmlNamedReferences.inc"
};

// The characters of "&name;" at p (p at the "&"), with the length of the
// reference; null when the name is not one of HTML's.
const NamedReference* FindNamedReference(const unsigned char* p, size_t& length)
{
    char name[32];
    size_t n = 0;
    for (const unsigned char* q = p + 1; (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9');
         ++q) {
        if (n + 1 >= sizeof name)
            return nullptr;
        name[n++] = (char)*q;
    }
    if (n == 0 || p[1 + n] != ';')
        return nullptr;
    name[n] = 0;
    const NamedReference* end = kNamedReferences + sizeof kNamedReferences / sizeof kNamedReferences[0];
    const NamedReference* hit = std::lower_bound(kNamedReferences, end, name, [](const NamedReference& r, const char* k) {
        return strcmp(r.name, k) < 0;
    });
    if (hit == end || strcmp(hit->name, name) != 0)
        return nullptr;
    length = n + 2;
    return hit;
}

// What a numeric reference stands for: code points 0x80-0x9F as windows-1252
// bytes, surrogates and values beyond the last character as U+FFFD.
uint32_t NumericCharacter(int64_t value)
{
    static const uint16_t kC1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (value >= 0x80 && value <= 0x9F)
        return kC1[value - 0x80];
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    return (uint32_t)value;
}

// The code page 932 form of one or two characters (a character that the code
// page lacks gets the run's own code): at most `room` bytes into out, the
// count written, 0 when it does not fit.
size_t CharactersTo932(uint32_t first, uint32_t second, unsigned char* out, size_t room)
{
    WCHAR wide[4];
    int units = 0;
    for (uint32_t c : {first, second}) {
        if (!c)
            continue;
        if (c >= 0x10000) {
            wide[units++] = (WCHAR)(0xD800 + ((c - 0x10000) >> 10));
            wide[units++] = (WCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide[units++] = (WCHAR)c;
        }
    }
    char bytes[8];
    int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, units, bytes, (int)sizeof bytes, nullptr, nullptr);
    if (n <= 0 || (size_t)n > room)
        return 0;
    memcpy(out, bytes, (size_t)n);
    return (size_t)n;
}

} // namespace

const HtmlEntityRow* HtmlEntityTable()
{
    return kEntities;
}

char* DecodeHtmlEntities(char* text)
{
    if (!text)
        return text;
    auto* s = reinterpret_cast<unsigned char*>(text);
    size_t read = 0, write = 0;
    while (s[read]) {
        if (s[read] == '&') {
            size_t length = 0;
            if (const NamedReference* hit = FindNamedReference(s + read, length)) {
                if (size_t n = CharactersTo932(hit->first, hit->second, s + write, length)) {
                    write += n;
                    read += length;
                    continue;
                }
            } else if (s[read + 1] == '#') {
                int64_t value = ReferenceValue(s + read + 2);
                size_t end = read + 2;
                while (s[end] && s[end] != ';' && s[end] != ' ')
                    ++end;
                // The terminator (";" or a blank) is dropped with the reference.
                length = s[end] ? end + 1 - read : end - read;
                const bool last = !s[end];
                size_t n = value > 0 ? CharactersTo932(NumericCharacter(value), 0, s + write, length) : 0;
                if (n) {
                    write += n;
                    read += length;
                    if (last)
                        break;
                    continue;
                }
            }
        }
        s[write++] = s[read++];
    }
    s[write] = 0;
    return text;
}

char* DecodeHtmlText(char* text)
{
    if (!text)
        return text;
    // The charset first, so that the characters of references join text
    // that is already code page 932.
    size_t n = strlen(text);
    CMimeDecoder decoder;
    CString converted;
    bool convert = true;
    switch (decoder.DetectJapaneseEncoding(text)) {
    case JAPANESE_EUC: decoder.EucJpToSjisString(text, converted); break;
    case JAPANESE_JIS: decoder.JisToSjisString(text, converted); break;
    case JAPANESE_UTF8: decoder.Utf8ToSjisString(text, converted); break;
    default: convert = false; break;
    }
    if (convert) {
        // A bounded copy of n bytes: a shorter result is padded with NULs.
        size_t m = strnlen(converted.GetString(), (size_t)converted.GetLength());
        if (m > n)
            m = n;
        memcpy(text, converted.GetString(), m);
        memset(text + m, 0, n - m);
    }
    DecodeHtmlEntities(text);
    size_t decoded = strlen(text);
    memset(text + decoded, 0, n - decoded);
    return text;
}

char* EncodeHtmlEntities(const char* text)
{
    if (!text)
        return nullptr;
    auto rowOf = [](unsigned char c) -> const HtmlEntityRow* {
        for (const HtmlEntityRow* row = kEntities; row->byte; ++row)
            if (row->byte == c)
                return row;
        return nullptr;
    };
    size_t size = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        const HtmlEntityRow* row = rowOf(*p);
        size += row ? EntityLength(*row) : 1;
    }
    auto* out = static_cast<char*>(malloc(size + 1));
    if (!out)
        return nullptr;
    size_t w = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        const HtmlEntityRow* row = rowOf(*p);
        if (row) {
            size_t n = EntityLength(*row);
            memcpy(out + w, row->reference, n);
            w += n;
        } else {
            out[w++] = (char)*p;
        }
    }
    out[w] = 0;
    return out;
}

char* DecodeUtf8ToLatin1(char* text)
{
    if (!text)
        return text;
    auto* s = reinterpret_cast<unsigned char*>(text);
    size_t read = 0, write = 0;
    while (s[read]) {
        const Latin1Row* hit = nullptr;
        if (s[read] == 0xC2 || s[read] == 0xC3)
            for (const Latin1Row* row = kLatin1.rows; row->byte; ++row)
                if (s[read] == row->utf8[0] && s[read + 1] == row->utf8[1]) {
                    hit = row;
                    break;
                }
        if (hit) {
            s[write++] = hit->byte;
            read += 2;
        } else {
            s[write++] = s[read++];
        }
    }
    s[write] = 0;
    return text;
}

char* EncodeLatin1ToUtf8(const char* text)
{
    if (!text)
        return nullptr;
    size_t size = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        size += *p >= 0xA0 ? 2 : 1;
    auto* out = static_cast<char*>(malloc(size + 1));
    if (!out)
        return nullptr;
    size_t w = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p >= 0xA0) {
            const Latin1Row& row = kLatin1.rows[*p - 0xA0];
            out[w++] = (char)row.utf8[0];
            out[w++] = (char)row.utf8[1];
        } else {
            out[w++] = (char)*p;
        }
    }
    out[w] = 0;
    return out;
}
