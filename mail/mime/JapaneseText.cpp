// The Japanese converters of CMimeDecoder. None reads past the text's NUL:
// an escape, a pair or a UTF-8 sequence cut by it ends the conversion there.
// A character that code page 932 lacks becomes one "?".
#include "mail/mime/JapaneseText.h"
#include "mail/mime/MimeDecoder.h"

#include <cstring>

namespace {

#include "JisTable.inc"

// The closing 0xFFFFFFFF entry is not counted, so kTableSize is also its index.
constexpr int kTableSize = (int)(sizeof(kJisTable) / sizeof(kJisTable[0])) - 1;

// Characters that other converters give for JIS X 0208 codes and that code
// page 932 maps by best fit.
struct BestFit {
    uint32_t codePoint;
    BYTE sjis[2];
};
const BestFit kBestFits[] = {
    {0x00A2, {0x81, 0x91}}, {0x00A3, {0x81, 0x92}}, {0x00AC, {0x81, 0xCA}},
    {0x2016, {0x81, 0x61}}, {0x2212, {0x81, 0x7C}}, {0x301C, {0x81, 0x60}},
};

// Put checks no bound, so the caller must supply the room. No step of the converters stores more
// bytes than it reads, so the text's length plus one for the NUL is enough.
class BufferSink {
public:
    explicit BufferSink(char* dest) : m_p(dest) {}
    void Put(BYTE c) { *m_p++ = (char)c; }
    void End() { *m_p = 0; }

private:
    char* m_p;
};

// Gathers the result and appends it in End, so text already in the target stays in front.
class StringSink {
public:
    explicit StringSink(CString& out) : m_out(out) {}
    void Put(BYTE c) { m_text += (char)c; }
    void End() { m_out += CString(m_text.data(), (int)m_text.size()); }

private:
    CString& m_out;
    std::string m_text;
};

bool ValidJisByte(BYTE b)
{
    return b >= 0x21 && b <= 0x7E;
}

template <class Sink>
void PutJis(Sink& sink, unsigned row, unsigned cell)
{
    BYTE pair[2];
    JisToSjisPair(row, cell, pair);
    sink.Put(pair[0]);
    sink.Put(pair[1]);
}

template <class Sink>
void ConvertJis(const BYTE* s, Sink& sink)
{
    enum { Ascii, Double, Kana, Jis0212 } mode = Ascii;
    while (*s) {
        BYTE c = *s;
        if (c == 0x1B) {
            BYTE e1 = s[1];
            if (!e1)
                break;
            BYTE e2 = s[2];
            if (!e2)
                break;
            s += 3;
            if (e1 == '$' || e1 == '%') {
                mode = Double;
                if (e2 == '(') {
                    // ESC $ ( F: the set is named by the fourth byte.
                    if (!*s)
                        break;
                    mode = *s == 'D' ? Jis0212 : Double;
                    ++s;
                }
            } else if (e1 == '(' && e2 == 'I') {
                mode = Kana;
            } else if (e1 == '(' && e2 == 0x1B) {
            } else {
                mode = Ascii;
            }
            continue;
        }
        if (mode == Double || mode == Jis0212) {
            BYTE d = s[1];
            if (!d)
                break;
            // A bad pair is consumed whole and gives one "?", which keeps the following pairs in
            // step.
            if (mode == Jis0212 || !ValidJisByte(c) || !ValidJisByte(d))
                sink.Put('?');
            else
                PutJis(sink, c, d);
            s += 2;
            continue;
        }
        // Seven-bit katakana move to their single-byte place in Shift_JIS: 0x31 becomes 0xB1.
        if (mode == Kana && c >= 0x21 && c <= 0x5F)
            sink.Put((BYTE)(c + 0x80));
        else
            sink.Put(c);
        ++s;
    }
    sink.End();
}

template <class Sink>
void ConvertEuc(const BYTE* s, Sink& sink)
{
    while (*s) {
        BYTE c = *s;
        if (c < 0x80) {
            sink.Put(c);
            ++s;
            continue;
        }
        if (c == 0x8E) {
            BYTE d = s[1];
            if (!d)
                break;
            if (d >= 0xA1 && d <= 0xDF) {
                sink.Put(d);
                s += 2;
            } else {
                sink.Put('?');
                s += d >= 0x80 ? 2 : 1;
            }
            continue;
        }
        if (c == 0x8F) {
            // JIS X 0212: three bytes, no form in code page 932.
            if (!s[1] || !s[2])
                break;
            sink.Put('?');
            s += 3;
            continue;
        }
        BYTE d = s[1];
        if (!d)
            break;
        if (c < 0xA1 || c == 0xFF || d < 0xA1 || d == 0xFF) {
            sink.Put('?');
            // An ASCII byte after a bad lead byte is left for the next round, so A4 61 gives "?a"
            // and the letter survives.
            s += d >= 0x80 ? 2 : 1;
            continue;
        }
        // EUC is the JIS pair with the high bits set: A4 A2 becomes row 0x24, cell 0x22, and then
        // 82 A0.
        PutJis(sink, c - 0x80, d - 0x80);
        s += 2;
    }
    sink.End();
}

bool Continuation(BYTE b)
{
    return (b & 0xC0) == 0x80;
}

template <class Sink>
void PutCodePoint(Sink& sink, uint32_t cp)
{
    // Half-width katakana must be taken before the table lookup, because their table code is a
    // single byte and not a row and cell. U+FF71 gives 0x71 + 0x40 = 0xB1.
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
        sink.Put((BYTE)((cp & 0xFF) + 0x40));
        return;
    }
    int index = FindJisTableIndex(cp);
    if (index >= 0) {
        PutJis(sink, kJisTable[index].code >> 8, kJisTable[index].code & 0xFF);
        return;
    }
    for (const BestFit& f : kBestFits) {
        if (f.codePoint == cp) {
            sink.Put(f.sjis[0]);
            sink.Put(f.sjis[1]);
            return;
        }
    }
    sink.Put('?');
}

template <class Sink>
void ConvertUtf8(const BYTE* s, Sink& sink)
{
    while (*s) {
        BYTE b = *s;
        if (b < 0x80) {
            sink.Put(b);
            ++s;
            continue;
        }
        int need;
        uint32_t cp;
        // C0 and C1 could only start overlong forms of ASCII, so they are refused as lead bytes.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            need = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
        } else {
            // A stray continuation byte or a byte that starts nothing.
            sink.Put('?');
            ++s;
            continue;
        }
        int got = 0;
        bool cut = false;
        while (got < need) {
            BYTE n = s[1 + got];
            if (!n) {
                cut = true;
                break;
            }
            if (!Continuation(n))
                break;
            // E3 81 82 goes from 3 to 0xC1 to 0x3042.
            cp = (cp << 6) | (n & 0x3F);
            ++got;
        }
        if (cut)
            break;
        // Only the lead byte and the continuation bytes accepted are skipped. In E3 81 61 the "a"
        // ends the sequence early and is then read on its own, giving "?a".
        s += 1 + got;
        // Besides short sequences this refuses four-byte ones, three-byte forms of values below
        // 0x800, and surrogates.
        if (got < need || need == 3 || (need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))) {
            sink.Put('?');
            continue;
        }
        PutCodePoint(sink, cp);
    }
    sink.End();
}

} // namespace

const JisTableEntry* GetJisTable()
{
    return kJisTable;
}

int GetJisTableSize()
{
    return kTableSize;
}

namespace {

// The table's index range for each high byte of a BMP code point, so that
// the binary search runs over one row of 256 code points.
struct JisRows {
    // The extra entry lets row 0xFF find its end as the start of the next row, like the others.
    int first[257];
    JisRows()
    {
        int i = 0;
        for (int row = 0; row <= 256; ++row) {
            while (i < kTableSize && kJisTable[i].codePoint < (uint32_t)row << 8)
                ++i;
            first[row] = i;
        }
    }
};

} // namespace

int FindJisTableIndex(uint32_t codePoint)
{
    // The end entry's own value finds that entry, as it does in the linear scan.
    if (codePoint == 0xFFFFFFFF)
        return kTableSize;
    // Built on the first lookup; the language makes this initialization safe between threads.
    static const JisRows rows;
    int lo = 0, hi = kTableSize - 1;
    if (codePoint <= 0xFFFF) {
        lo = rows.first[codePoint >> 8];
        hi = rows.first[(codePoint >> 8) + 1] - 1;
        if (hi < lo)
            return -1;
        // Halving without branches on the comparison.
        const JisTableEntry* base = kJisTable + lo;
        int n = hi - lo + 1;
        // If the range has an entry not above codePoint, the last such entry stays within the n
        // entries from base. A range of 5 shrinks to 3, 2 and 1, and the comparison after the loop
        // tells a hit from a near miss.
        while (n > 1) {
            int half = n / 2;
            base = base[half].codePoint <= codePoint ? base + half : base;
            n -= half;
        }
        return base->codePoint == codePoint ? (int)(base - kJisTable) : -1;
    }
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        uint32_t v = kJisTable[mid].codePoint;
        if (v == codePoint)
            return mid;
        if (v < codePoint)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int FindJisTableIndexLinear(uint32_t codePoint)
{
    // There is no index bound: the 0xFFFFFFFF entry stops the scan.
    for (int i = 0;; ++i) {
        if (kJisTable[i].codePoint == codePoint)
            return i;
        if (kJisTable[i].codePoint == 0xFFFFFFFF)
            return -1;
    }
}

void JisToSjisPair(unsigned row, unsigned cell, unsigned char* out)
{
    // Two rows share one lead byte. Row 0x24, cell 0x22 gives 0x12 + 0x70 = 0x82 and 0x22 + 0x7E =
    // 0xA0. Row 0x5E ends at lead byte 0x9F and row 0x5F goes on at 0xE0, which leaves out the
    // single-byte katakana. In odd rows cell 0x5F gives 0x7E and 0x60 gives 0x80, stepping over
    // 0x7F.
    out[0] = (unsigned char)((row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0));
    if (row & 1)
        out[1] = (unsigned char)(cell + (cell <= 0x5F ? 0x1F : 0x20));
    else
        out[1] = (unsigned char)(cell + 0x7E);
}

// Guesses from the first bytes that settle the question and ignores the rest of the text. The
// order of the tests matters, since the byte ranges of the encodings overlap and an earlier test
// narrows what the later ones see.
int CMimeDecoder::DetectJapaneseEncoding(const char* text)
{
    if (!text)
        return JAPANESE_PLAIN;
    const BYTE* s = (const BYTE*)text;
    size_t n = strlen(text);
    auto at = [&](size_t i) -> BYTE { return i < n ? s[i] : 0; };
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return JAPANESE_UTF8;
    bool sevenBit = true;
    bool utf8Possible = true;
    for (size_t i = 0; i < n; ++i) {
        BYTE c0 = s[i], c1 = at(i + 1), c2 = at(i + 2);
        if (c0 == 0x1B && c1 == '$')
            return JAPANESE_JIS;
        if (c0 < 0x80)
            continue;
        sevenBit = false;
        if (c0 >= 0x81 && c0 <= 0x9F)
            return JAPANESE_SJIS;
        if (c0 >= 0xA1 && c0 <= 0xBF)
            return JAPANESE_EUC;
        if (c0 >= 0xF0)
            return JAPANESE_EUC;
        // This also holds near the end of the text, where at() gives 0, so a lone C3 counts as
        // Shift_JIS.
        if (c2 < 0x80)
            return JAPANESE_SJIS;
        if (c1 > 0xFC)
            return JAPANESE_EUC;
        // While UTF-8 is possible, a well-formed two-byte sequence decides nothing and is stepped
        // over: in C3 A9 E3 81 82 the verdict comes from E3. A failed three-byte test rules UTF-8
        // out for the rest of the text, and from then on a lead byte of C0 to DF means EUC.
        if (utf8Possible) {
            if (c0 >= 0xE0 && c0 <= 0xEF) {
                if (c1 >= 0x80 && c1 <= 0xBF && c2 >= 0x80 && c2 <= 0xBF)
                    return JAPANESE_UTF8;
                utf8Possible = false;
            } else if (c1 < 0x80 || c1 > 0xBF) {
                return JAPANESE_EUC;
            }
        }
        if (!utf8Possible && c0 >= 0xC0 && c0 <= 0xDF)
            return JAPANESE_EUC;
        ++i; // the pair's second byte (never the NUL: c2 is 8-bit here)
    }
    return sevenBit ? JAPANESE_PLAIN : JAPANESE_OTHER;
}

// Null text converts as empty, and the result is 1 whatever the input. The same goes for the other
// five converters.
int CMimeDecoder::JisToSjisBuffer(const char* text, char* dest)
{
    BufferSink sink(dest);
    ConvertJis((const BYTE*)(text ? text : ""), sink);
    return 1;
}

int CMimeDecoder::EucJpToSjisBuffer(const char* text, char* dest)
{
    BufferSink sink(dest);
    ConvertEuc((const BYTE*)(text ? text : ""), sink);
    return 1;
}

int CMimeDecoder::Utf8ToSjisBuffer(const char* text, char* dest)
{
    BufferSink sink(dest);
    ConvertUtf8((const BYTE*)(text ? text : ""), sink);
    return 1;
}

int CMimeDecoder::JisToSjisString(const char* text, CString& out)
{
    StringSink sink(out);
    ConvertJis((const BYTE*)(text ? text : ""), sink);
    return 1;
}

int CMimeDecoder::EucJpToSjisString(const char* text, CString& out)
{
    StringSink sink(out);
    ConvertEuc((const BYTE*)(text ? text : ""), sink);
    return 1;
}

int CMimeDecoder::Utf8ToSjisString(const char* text, CString& out)
{
    StringSink sink(out);
    ConvertUtf8((const BYTE*)(text ? text : ""), sink);
    return 1;
}
