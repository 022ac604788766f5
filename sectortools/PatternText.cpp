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

void PatternBytesToText(int kind, int count, const BYTE* bytes, CString& text)
{
    if (!bytes || count <= 0) {
        text.Empty();
        return;
    }
    if (kind == PATTERN_TEXT_UTF16) {
        std::u16string units;
        units.reserve(size_t(count + 1) / 2);
        for (int i = 0; i < count; i += 2) {
            const WCHAR unit = WCHAR(bytes[i] | (i + 1 < count ? bytes[i + 1] << 8 : 0));
            units += unit ? unit : u'.';
        }
        text = CString(WideToAnsiString(units, CP_ACP));
        return;
    }
    std::string shown(size_t(count) + 1, '\0');
    if (kind == PATTERN_TEXT_JOHAB)
        ConvertKoreanText(count, bytes, reinterpret_cast<BYTE*>(shown.data()), false);
    else
        std::memcpy(shown.data(), bytes, size_t(count));
    shown.resize(size_t(count));
    for (char& c : shown)
        if (c == 0)
            c = '.';
    text = CString(std::move(shown));
}

int TextToPatternBytes(int kind, const char* text, BYTE* output, int outputSize)
{
    if (!text || !output || outputSize <= 0)
        return 0;
    const size_t length = std::strlen(text);
    if (kind == PATTERN_TEXT_UTF16) {
        const std::u16string units = AnsiToWide(std::string_view(text, length), CP_ACP);
        int n = 0;
        for (WCHAR unit : units) {
            if (n + 2 > outputSize)
                break;
            output[n++] = BYTE(unit);
            output[n++] = BYTE(unit >> 8);
        }
        return n;
    }
    if (kind == PATTERN_TEXT_JOHAB) {
        std::vector<char> johab(length + 1);
        KsToJohabString(text, johab.data());
        size_t n = length;
        if (n > size_t(outputSize)) {
            // Do not keep the first half of a pair.
            n = size_t(outputSize);
            if (DbcsPositionKind(johab.data(), n) == 2)
                --n;
        }
        std::memcpy(output, johab.data(), n);
        return int(n);
    }
    const size_t n = length < size_t(outputSize) ? length : size_t(outputSize);
    std::memcpy(output, text, n);
    return int(n);
}
