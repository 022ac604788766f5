/*
 * Converts pattern bytes between encodings and tells whether stored patterns are text. A
 * conversion works on vectors in up to two steps with ANSI in the middle, and only the final
 * length is held against the pattern limit. The caller's buffer is written last, so a failed call
 * leaves it as it was. The text checks are independent of the conversion and only read the
 * signature.
 */
#include "filetypes/PatternConversion.h"

#include "core/KoreanText.h"
#include "filetypes/CustomFileFormat.h"
#include "filetypes/CustomFileType.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Each unit goes out low byte first, so "a" becomes 61 00.
Bytes AnsiToUtf16(const Bytes& ansi)
{
    const std::u16string wide = AnsiToWide(std::string_view(reinterpret_cast<const char*>(ansi.data()), ansi.size()));
    Bytes out;
    for (char16_t unit : wide) {
        out.push_back(BYTE(unit));
        out.push_back(BYTE(unit >> 8));
    }
    return out;
}

// Units are read low byte first; an odd last byte has no partner and is dropped.
Bytes Utf16ToAnsi(const Bytes& utf16)
{
    std::u16string wide;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2)
        wide += char16_t(utf16[i] | utf16[i + 1] << 8);
    const std::string ansi = WideToAnsiString(wide);
    return Bytes(ansi.begin(), ansi.end());
}

// One character at a time; single bytes are copied.
Bytes Korean(const Bytes& in, bool toJohab)
{
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        const BYTE lead = in[i];
        // A lead byte at the very end has no second byte and is copied as a single one. Pairs give
        // pairs, so the length never changes.
        const bool pair = i + 1 < in.size() &&
                          (toJohab ? ClassifyKsCode(lead, in[i + 1]) : ClassifyJohabCode(lead, in[i + 1])) != KOREAN_SINGLE;
        if (!pair) {
            out.push_back(lead);
            ++i;
            continue;
        }
        BYTE two[2];
        if (toJohab)
            KsCharToJohab(lead, in[i + 1], two);
        else
            JohabCharToKs(lead, in[i + 1], two);
        out.push_back(two[0]);
        out.push_back(two[1]);
        i += 2;
    }
    return out;
}

bool Known(int encoding)
{
    return encoding == CUSTOM_ENCODING_ANSI || encoding == CUSTOM_ENCODING_UTF16 || encoding == CUSTOM_ENCODING_JOHAB;
}

} // namespace

int ConvertPatternText(int from, int to, const BYTE* bytes, int count, BYTE* result, int* resultCount)
{
    // A null bytes pointer is accepted with count 0, which succeeds with an empty result.
    if (from == to || !Known(from) || !Known(to) || count < 0 || (count && !bytes) || !result)
        return 0;
    Bytes data(bytes, bytes + count);
    // To ANSI first, then to the target.
    if (from == CUSTOM_ENCODING_UTF16)
        data = Utf16ToAnsi(data);
    else if (from == CUSTOM_ENCODING_JOHAB)
        data = Korean(data, false);
    if (to == CUSTOM_ENCODING_UTF16)
        data = AnsiToUtf16(data);
    else if (to == CUSTOM_ENCODING_JOHAB)
        data = Korean(data, true);
    // Checked before anything is copied: 257 ASCII characters would make 514 bytes of UTF-16 and
    // are refused.
    if (data.size() > size_t(CUSTOM_PATTERN_BYTES))
        return 0;
    std::copy(data.begin(), data.end(), result);
    if (resultCount)
        *resultCount = int(data.size());
    return 1;
}

bool IsTextPattern(const CCustomSignature& signature)
{
    // The stored length may be out of range; clamping keeps the loops inside m_pattern.
    const int length = std::clamp<int>(signature.m_length, 0, CUSTOM_PATTERN_BYTES);
    const BYTE* p = signature.m_pattern;
    switch (signature.m_encoding) {
    case CUSTOM_ENCODING_ANSI:
        for (int i = 0; i < length;) {
            const BYTE c = p[i];
            if (c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7F)) {
                ++i;
            } else if (IsValidDoubleByteChar(p + i, length - i)) {
                i += 2;
            } else {
                return false;
            }
        }
        return true;
    case CUSTOM_ENCODING_UTF16:
    case CUSTOM_ENCODING_JOHAB:
        for (int i = 0; i < length; i += 2) {
            // An odd last byte is taken as a unit with high byte 0. The Johab bytes "ab" are read
            // as 0x6261.
            const unsigned unit = p[i] | (i + 1 < length ? p[i + 1] << 8 : 0);
            if (unit != '\n' && unit != '\r' && unit < 32)
                return false;
        }
        return true;
    default:
        return true;
    }
}

// True for a format without signatures; null entries are skipped.
bool AreAllPatternsText(const CCustomFileFormat& format)
{
    for (int i = 0; i < format.GetSignatureCount(); ++i) {
        const CCustomSignature* s = format.GetSignaturePtr(i);
        if (s && !IsTextPattern(*s))
            return false;
    }
    return true;
}
