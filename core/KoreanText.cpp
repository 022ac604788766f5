#include "core/KoreanText.h"

#include "core/TextSniff.h"
#include "platform/win32/CodePage.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct JohabPair {
    BYTE lead;
    BYTE trail;
};

// KS X 1001 rows 0xB0 to 0xC8, 94 syllables each, in ascending Johab order.
const JohabPair kSyllables[] = {
#include "core/KsSyllableTable.inc"
};
const int kSyllableCount = int(sizeof(kSyllables) / sizeof(kSyllables[0]));
static_assert(sizeof(kSyllables) / sizeof(kSyllables[0]) == 2350);

// The second byte of a Johab Hanja or symbol: 0x31 to 0x7E or 0x91 to 0xFE.
bool IsJohabExtendedTrail(BYTE trail)
{
    return trail > 0x30 && !(trail >= 0x7F && trail <= 0x90) && trail != 0xFF;
}

// Index of a code within the 188 codes of one Johab Hanja or symbol lead.
int JohabExtendedIndex(BYTE trail)
{
    return trail - 0x31 - (trail >= 0x91 ? 18 : 0);
}

// The second byte for the first row of a lead (columns 0xA1 to 0xFE).
BYTE FirstRowTrail(BYTE column)
{
    return column - 0x70 < 0x7F ? BYTE(column - 0x70) : BYTE(column - 0x5E);
}

// Position of a Johab code in the syllable table, or -1, from an index of
// every 16-bit code built on first use.
int SyllableIndex(BYTE lead, BYTE trail)
{
    static const std::vector<int16_t> index = [] {
        std::vector<int16_t> table(65536, -1);
        for (int n = 0; n < kSyllableCount; ++n)
            table[size_t(kSyllables[n].lead) << 8 | kSyllables[n].trail] = int16_t(n);
        return table;
    }();
    return index[size_t(lead) << 8 | trail];
}

// KS X 1001 row 0xA4, columns 0xA1 to 0xD3: the 51 letters of today's
// Hangul, whose Johab codes lie in the syllable area (a letter with fill
// codes), not at the symbol rule's 0xDAA1 to 0xDAD3.
const BYTE kKsJamoRow = 0xA4;
const int kJamoCount = 51;

// The Johab code of each letter, from the layer's code pages 949 and 1361.
const std::array<WORD, kJamoCount>& JamoJohabCodes()
{
    static const std::array<WORD, kJamoCount> codes = [] {
        std::array<WORD, kJamoCount> table{};
        for (int n = 0; n < kJamoCount; ++n) {
            const char ks[2] = {char(kKsJamoRow), char(0xA1 + n)};
            const std::u16string wide = AnsiToWide(std::string_view(ks, 2), 949);
            BYTE johab[2];
            if (wide.size() == 1 && NativeUnitBytes(CP_JOHAB, WCHAR(wide[0]), johab) == 2)
                table[size_t(n)] = WORD(johab[0] << 8 | johab[1]);
        }
        return table;
    }();
    return codes;
}

// The letter's KS column, or 0 when the Johab code is no letter.
BYTE JamoKsColumn(BYTE lead, BYTE trail)
{
    const WORD code = WORD(lead << 8 | trail);
    const std::array<WORD, kJamoCount>& codes = JamoJohabCodes();
    for (int n = 0; n < kJamoCount; ++n)
        if (codes[size_t(n)] == code)
            return BYTE(0xA1 + n);
    return 0;
}

void PutBlanks(BYTE* out)
{
    out[0] = ' ';
    out[1] = ' ';
}

} // namespace

int ClassifyJohabCode(BYTE lead, BYTE trail)
{
    if (lead < 0x80)
        return KOREAN_SINGLE;
    if (lead >= 0xE0 && lead <= 0xF9)
        return IsJohabExtendedTrail(trail) ? KOREAN_HANJA : KOREAN_SINGLE;
    if (lead >= 0xD9 && lead <= 0xDE) {
        if (!IsJohabExtendedTrail(trail))
            return KOREAN_SINGLE;
        if ((lead == 0xDD && trail >= 0xA1) || (lead == 0xDE && trail <= 0x9F))
            return KOREAN_KANA_SYMBOL;
        return KOREAN_SYMBOL;
    }
    if (lead >= 0xD4 && trail >= 0x80 && trail <= 0xFE)
        return KOREAN_SYMBOL;
    const unsigned code = unsigned(lead) << 8 | trail;
    const unsigned initial = (code >> 10) & 0x1F;
    const unsigned medial = (code >> 5) & 0x1F;
    const unsigned final = code & 0x1F;
    if (initial >= 1 && initial <= 20 && medial >= 2 && medial <= 29 && final >= 1 && final <= 29)
        return KOREAN_SYLLABLE;
    return KOREAN_SINGLE;
}

int ClassifyKsCode(BYTE lead, BYTE trail)
{
    if (lead < 0x80 || trail <= 0xA0 || trail == 0xFF)
        return KOREAN_SINGLE;
    if (lead >= 0xCA && lead <= 0xFD)
        return KOREAN_HANJA;
    if (lead >= 0xA1 && lead <= 0xAC)
        return lead == 0xAA || lead == 0xAB ? KOREAN_KANA_SYMBOL : KOREAN_SYMBOL;
    return KOREAN_SYLLABLE;
}

int JohabCharToKs(BYTE lead, BYTE trail, BYTE* out)
{
    switch (ClassifyJohabCode(lead, trail)) {
    case KOREAN_SINGLE:
        out[0] = lead;
        return 1;
    case KOREAN_SYLLABLE: {
        const int n = SyllableIndex(lead, trail);
        const BYTE jamo = n < 0 ? JamoKsColumn(lead, trail) : 0;
        if (n >= 0) {
            out[0] = BYTE(0xB0 + n / 94);
            out[1] = BYTE(0xA1 + n % 94);
        } else if (jamo) {
            out[0] = kKsJamoRow;
            out[1] = jamo;
        } else {
            PutBlanks(out);
        }
        return 2;
    }
    case KOREAN_HANJA: {
        const int n = (lead - 0xE0) * 188 + JohabExtendedIndex(trail);
        out[0] = BYTE(0xCA + n / 94);
        out[1] = BYTE(0xA1 + n % 94);
        return 2;
    }
    default:
        // Symbols exist for the leads 0xD9 to 0xDE only; the other leads that
        // class as symbols have no KS counterpart.
        if (lead < 0xD9 || lead > 0xDE || !IsJohabExtendedTrail(trail)) {
            PutBlanks(out);
            return 2;
        }
        const int n = (lead - 0xD9) * 188 + JohabExtendedIndex(trail);
        out[0] = BYTE(0xA1 + n / 94);
        out[1] = BYTE(0xA1 + n % 94);
        // The letters' places under this rule stay empty in Johab.
        if (out[0] == kKsJamoRow && out[1] < 0xA1 + kJamoCount)
            PutBlanks(out);
        return 2;
    }
}

int KsCharToJohab(BYTE lead, BYTE trail, BYTE* out)
{
    switch (ClassifyKsCode(lead, trail)) {
    case KOREAN_SINGLE:
        out[0] = lead;
        return 1;
    case KOREAN_SYLLABLE:
        if (lead >= 0xB0 && lead <= 0xC8) {
            const JohabPair& p = kSyllables[(lead - 0xB0) * 94 + (trail - 0xA1)];
            out[0] = p.lead;
            out[1] = p.trail;
        } else {
            PutBlanks(out);
        }
        return 2;
    case KOREAN_HANJA:
        out[0] = BYTE(lead / 2 + 123);
        out[1] = (lead & 1) ? trail : FirstRowTrail(trail);
        return 2;
    default:
        if (lead == kKsJamoRow && trail < 0xA1 + kJamoCount) {
            const WORD code = JamoJohabCodes()[size_t(trail - 0xA1)];
            if (code) {
                out[0] = BYTE(code >> 8);
                out[1] = BYTE(code);
            } else {
                PutBlanks(out);
            }
            return 2;
        }
        out[0] = BYTE(0xD9 + (lead - 0xA1) / 2);
        out[1] = (lead & 1) ? FirstRowTrail(trail) : trail;
        return 2;
    }
}

int ConvertKoreanText(int count, const BYTE* source, BYTE* destination, bool controlsAsDots)
{
    int i = 0;
    while (i < count) {
        const BYTE lead = source[i];
        if (i + 1 >= count || ClassifyJohabCode(lead, source[i + 1]) == KOREAN_SINGLE) {
            destination[i] = controlsAsDots && lead < 32 ? '.' : lead;
            ++i;
            continue;
        }
        BYTE pair[2];
        JohabCharToKs(lead, source[i + 1], pair);
        destination[i] = pair[0];
        destination[i + 1] = pair[1];
        i += 2;
    }
    destination[count > 0 ? count : 0] = 0;
    return count > 0 ? count : 0;
}

void JohabToKsString(const char* source, char* destination)
{
    ConvertKoreanText(int(std::strlen(source)), reinterpret_cast<const BYTE*>(source),
                      reinterpret_cast<BYTE*>(destination), false);
}

void KsToJohabString(const char* source, char* destination)
{
    const BYTE* s = reinterpret_cast<const BYTE*>(source);
    BYTE* d = reinterpret_cast<BYTE*>(destination);
    size_t i = 0;
    while (s[i]) {
        if (!s[i + 1] || ClassifyKsCode(s[i], s[i + 1]) == KOREAN_SINGLE) {
            d[i] = s[i];
            ++i;
            continue;
        }
        BYTE pair[2];
        KsCharToJohab(s[i], s[i + 1], pair);
        d[i] = pair[0];
        d[i + 1] = pair[1];
        i += 2;
    }
    d[i] = 0;
}

int HwpCharsToKsText(const WORD* codes, BYTE* destination, int count, bool filter)
{
    int n = 0;
    bool ended = false;
    for (int i = 0; i < count; ++i) {
        const WORD code = codes[i];
        if (code & 0x8000) {
            destination[n++] = BYTE(code >> 8);
            destination[n++] = BYTE(code);
            continue;
        }
        const BYTE c = BYTE(code);
        if (filter && (IsBlankChar(c) || IsNameBreakChar(c)))
            continue;
        destination[n] = c;
        if (c == 0) {
            ended = true;
            break;
        }
        ++n;
    }
    if (!ended)
        destination[n] = 0;
    ConvertKoreanText(n, destination, destination, false);
    return n;
}

void TruncateDbcsText(char* text, size_t byteLength)
{
    if (std::strlen(text) <= byteLength)
        return;
    if (byteLength > 0 && DbcsPositionKind(text, byteLength - 1) == 1)
        --byteLength;
    text[byteLength] = 0;
}

int DbcsPositionKind(const char* text, size_t position)
{
    const BYTE* s = reinterpret_cast<const BYTE*>(text);
    size_t i = 0;
    while (s[i]) {
        const size_t width = (s[i] >= 0x80 && s[i + 1]) ? 2 : 1;
        if (position < i + width)
            return position == i ? (width == 2 ? 1 : 0) : 2;
        i += width;
    }
    return 0;
}

bool IsKsHangulCode(WORD code)
{
    return code >= 0xB0A1 && code <= 0xC8FE;
}

bool IsKsHanjaCode(WORD code)
{
    return code >= 0xCAA1 && code <= 0xFDFE;
}

bool IsKsJamoCode(WORD code)
{
    return code >= 0xA4A1 && code <= 0xA4FE;
}

bool IsSjisKanjiCode(WORD code)
{
    return code > 0x889E || code == 0x8158 || code == 0x815A;
}

bool IsSjisHiraganaCode(WORD code)
{
    return (code >= 0x829F && code <= 0x82F1) || (code >= 0x8154 && code <= 0x8155);
}

bool IsSjisKatakanaCode(WORD code)
{
    return (code >= 0x8340 && code <= 0x8396) || (code >= 0x8152 && code <= 0x8153);
}

bool IsPrintableAscii(BYTE c)
{
    return (c >= 0x20 && c <= 0x7E) || c == '\t';
}

bool IsControlByte(BYTE c)
{
    return (c < 32 && c != '\t') || c == 0xFF;
}
