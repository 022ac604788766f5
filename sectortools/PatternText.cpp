#include "sectortools/PatternText.h"

#include "core/KoreanText.h"
#include "platform/win32/CodePage.h"

#include <cstring>
#include <string>
#include <vector>

int BytesToHexText(int count, const BYTE* bytes, char* output)
{
    static const char kDigits[] = "0123456789ABCDEF";
    int n = 0;
    for (int i = 0; i < count; ++i) {
        output[n++] = kDigits[bytes[i] >> 4];
        output[n++] = kDigits[bytes[i] & 0x0F];
        output[n++] = ' ';
    }
    output[n] = 0;
    return n;
}

void ReplaceNulWithDots(int count, const char* src, char* dst)
{
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] ? src[i] : '.';
    dst[count] = 0;
}

namespace {

// The text form built in a buffer of its own.
std::string PatternTextOf(int kind, int count, const BYTE* bytes)
{
    if (!bytes || count <= 0)
        return {};
    if (kind == PATTERN_TEXT_UTF16) {
        std::u16string units;
        units.reserve(size_t(count) / 2);
        for (int i = 0; i + 1 < count; i += 2)
            units += char16_t(bytes[i] | bytes[i + 1] << 8);
        std::string text = WideToAnsiString(units, CP_ACP);
        if (text.size() > 255) {
            text.resize(256);
            TruncateDbcsText(text.data(), 255);
            text.resize(std::strlen(text.c_str()));
        }
        for (char& c : text)
            if (c == 0)
                c = '.';
        return text;
    }
    std::string shown(size_t(count) + 1, '\0');
    ReplaceNulWithDots(count, reinterpret_cast<const char*>(bytes), shown.data());
    if (kind == PATTERN_TEXT_JOHAB) {
        // The dots leave no zero inside, so the string form converts all.
        std::string ks(shown.size(), '\0');
        JohabToKsString(shown.c_str(), ks.data());
        shown = std::move(ks);
    }
    shown.resize(size_t(count));
    return shown;
}

} // namespace

int PatternBytesToText(int kind, int count, const BYTE* bytes, char* out)
{
    if (kind != PATTERN_TEXT_UTF16 && count <= 0)
        return 0;
    const std::string text = PatternTextOf(kind, count, bytes);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return int(text.size());
}

void PatternBytesToText(int kind, int count, const BYTE* bytes, CString& text)
{
    text = CString(PatternTextOf(kind, count, bytes));
}

int TextToPatternBytes(int kind, const char* text, BYTE* output, int outputSize)
{
    if (!text || !output || outputSize <= 0)
        return 0;
    const size_t length = std::strlen(text);
    if (kind == PATTERN_TEXT_UTF16) {
        const std::u16string units = AnsiToWide(std::string_view(text, length), CP_ACP);
        int n = 0;
        for (char16_t unit : units) {
            if (n + 2 > outputSize)
                break;
            output[n++] = BYTE(unit);
            output[n++] = BYTE(unit >> 8);
        }
        return n;
    }
    std::vector<char> converted;
    const char* source = text;
    if (kind == PATTERN_TEXT_JOHAB) {
        converted.resize(length + 1);
        KsToJohabString(text, converted.data());
        source = converted.data();
    }
    size_t n = length;
    if (n > size_t(outputSize)) {
        // Do not keep the first half of a pair.
        n = size_t(outputSize);
        if (DbcsPositionKind(source, n) == 2)
            --n;
    }
    std::memcpy(output, source, n);
    return int(n);
}

int TextToPatternBytes(int kind, const char* text, BYTE* out)
{
    if (kind == PATTERN_TEXT_UTF16)
        return TextToPatternBytes(kind, text, out, kPatternBufferBytes);
    // Room for the terminator after the bytes.
    const int n = TextToPatternBytes(kind, text, out, kPatternBufferBytes - 1);
    out[n] = 0;
    return n;
}

void PatternKindName(int kind, CString& out)
{
    if (kind == PATTERN_TEXT_ANSI || kind == PATTERN_TEXT_UTF16 || kind == PATTERN_TEXT_JOHAB)
        out.LoadString(UINT(51328 + (kind - PATTERN_TEXT_ANSI)));
}

int PatternKindCode(int kind)
{
    return kind == PATTERN_TEXT_UTF16 ? 2 : kind == PATTERN_TEXT_JOHAB ? 3 : 1;
}

ULONGLONG ParseDecimalU64(const char* text)
{
    ULONGLONG value = 0;
    if (!text)
        return 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + ULONGLONG(*text - '0');
    return value;
}
