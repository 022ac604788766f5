/*
 * Converts sizes and numbers to display text and reads typed numbers back. The formatters build
 * their digits in a std::string, mostly through UnsignedDigits and GroupDigits, and CopyOut then
 * cuts the result to the caller's buffer. The parsers stop at, or give a value to, characters that
 * are not digits instead of reporting an error, so callers that must reject bad input test it
 * first with IsDecimalText, IsHexText or CheckNonNegativeNumberText. Integer arithmetic is done on
 * unsigned types, where the most negative value and overlong input wrap in a defined way.
 */
#include "core/TextFormat.h"

#include "platform/win32/MbcsLead.h"
#include "platform/win32/Prompt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Message 51736 (string table): "0以上の数値を入力してください。"

namespace {
// Copies text into a caller's buffer of textSize bytes, always terminated.
void CopyOut(const std::string& text, char* out, size_t textSize)
{
    if (!out || textSize == 0)
        return;
    // One byte is kept back for the terminator, so "1.5KB" in a 4-byte buffer becomes "1.5".
    size_t n = text.size() < textSize - 1 ? text.size() : textSize - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Inserts "," after every third digit from the right of a digit run.
std::string GroupDigits(const std::string& digits)
{
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        // left counts the digits still to come: in "1234567" it is 6 after the 1 and 3 after the
        // 4, giving "1,234,567".
        size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    return out;
}

// Fills the buffer from its end, lowest digit first. The 64 places hold the longest case, radix 2,
// and the do loop gives 0 its one digit. The radix must already be within 2..36, which the callers
// ensure, because it is used as divisor and as index range.
std::string UnsignedDigits(ULONGLONG value, unsigned radix, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    char buf[65];
    int pos = 64;
    buf[pos] = 0;
    do {
        buf[--pos] = digits[value % radix];
        value /= radix;
    } while (value != 0 && pos > 0);
    return std::string(buf + pos);
}

int HexDigitValue(BYTE c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // The terminator also ends up here, so loops that run while the value is 0 or more stop at the
    // end of the text without a test of their own.
    return -1;
}
}

// Sizes ----------------------------------------------------------------------

void FormatSizeText(ULONGLONG size, char* text, size_t textSize)
{
    char buf[64];
    if (size < 1024) {
        std::snprintf(buf, sizeof buf, "%d bytes", (int)size);
    } else {
        ULONGLONG unit;
        const char* suffix;
        if (size < (1ull << 20)) {
            unit = 1ull << 10;
            suffix = "KB";
        } else if (size < (1ull << 30)) {
            unit = 1ull << 20;
            suffix = "MB";
        } else {
            unit = 1ull << 30;
            suffix = "GB";
        }
        // (size * 10) / unit without overflowing 64 bits.
        ULONGLONG tenths = size / unit * 10 + size % unit * 10 / unit;
        // For 1536 the tenths are 1 * 10 + 512 * 10 / 1024 = 15, shown as "1.5KB". The division
        // cuts, so 1048575 stays "1023.9KB" and does not become "1024.0KB".
        std::snprintf(buf, sizeof buf, "%llu.%llu%s", (unsigned long long)(tenths / 10),
                      (unsigned long long)(tenths % 10), suffix);
    }
    CopyOut(buf, text, textSize);
}

CString FormatSizeString(ULONGLONG size)
{
    char text[100];
    FormatSizeText(size, text, sizeof text);
    return CString(text);
}

// Numbers to text ------------------------------------------------------------

CString Uint64ToText(ULONGLONG value, int radix)
{
    if (radix < 2 || radix > 36)
        return CString();
    return CString(UnsignedDigits(value, (unsigned)radix, false));
}

CString Int64ToText(LONGLONG value, int radix)
{
    if (radix < 2 || radix > 36)
        return CString();
    // Subtracting from 0 in unsigned arithmetic also yields the magnitude of the lowest LONGLONG,
    // which has no positive counterpart. In the other radices a negative value shows its two's
    // complement bits, so -1 in radix 16 is sixteen f's.
    if (radix == 10 && value < 0)
        return CString("-" + UnsignedDigits(0 - (ULONGLONG)value, 10, false));
    return CString(UnsignedDigits((ULONGLONG)value, (unsigned)radix, false));
}

void AppendHexBytes(const BYTE* bytes, int count, CString& text)
{
    if (!bytes)
        return;
    for (int i = 0; i < count; ++i)
        text.AppendFormat("%02X", bytes[i]);
}

void FormatIntWithCommas(LONG value, char* text, size_t textSize)
{
    std::string out;
    // Widened before the negation, since -(-2147483648) does not fit a LONG.
    ULONGLONG magnitude = (ULONGLONG)(value < 0 ? -(LONGLONG)value : (LONGLONG)value);
    if (value < 0)
        out = "-";
    out += GroupDigits(UnsignedDigits(magnitude, 10, false));
    CopyOut(out, text, textSize);
}

void FormatUintWithCommas(DWORD value, char* text, size_t textSize)
{
    CopyOut(GroupDigits(UnsignedDigits(value, 10, false)), text, textSize);
}

void FormatDoubleWithCommas(double value, char* text, size_t textSize)
{
    // Infinity would never fall below 1 in the division loop, and NaN has no digits, so both get
    // fixed words.
    if (!std::isfinite(value)) {
        CopyOut(std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf"), text, textSize);
        return;
    }
    std::string out;
    double v = value;
    if (v < 0) {
        out = "-";
        v = -v;
    }
    // Integer digits, lowest first, by remainder and division by 10.
    std::string reversed;
    // The largest double has 309 integer digits, so the guard of 400 does not cut a finite value.
    for (int guard = 0; v >= 1.0 && guard < 400; ++guard) {
        int digit = (int)std::fmod(v, 10.0);
        if (digit < 0 || digit > 9)
            digit = 0;
        reversed += (char)('0' + digit);
        // floor drops the fraction left by the division: 1234.5 gives the digit 4, then goes on
        // with 123.
        v = std::floor(v / 10.0);
    }
    // A value below 1 still shows its integer 0 ("0.5", and "0" for 0).
    std::string digits = reversed.empty() ? "0" : std::string(reversed.rbegin(), reversed.rend());
    out += GroupDigits(digits);
    // The fraction of the 10-significant-digit form; an exponent form has
    // no fraction to show.
    char g[64];
    std::snprintf(g, sizeof g, "%.10g", value);
    const char* dot = std::strchr(g, '.');
    if (dot && dot[1] != 0 && !std::strpbrk(g, "eE"))
        out += dot;
    CopyOut(out, text, textSize);
}

// The width is clamped to -1..20 so that the text and its terminator always fit the 21 bytes of
// m_text.
CNumberText::CNumberText(ULONGLONG value, int width, char fill)
    : m_value(value), m_width(width < -1 ? -1 : (width > 20 ? 20 : width)), m_fill(fill)
{
    m_text[0] = 0;
}

// Returns the object's own buffer, so the text lasts as long as the object and is replaced by the
// next call.
const char* CNumberText::Format(int radix)
{
    std::memset(m_text, 0, sizeof m_text);
    if (radix < 2 || radix > 36)
        return m_text;
    std::string digits = UnsignedDigits(m_value, (unsigned)radix, true);
    // A small radix can give up to 64 digits; only the lowest 20 are kept, even when no width was
    // asked for.
    if (digits.size() > 20)
        digits.erase(0, digits.size() - 20);
    if (m_width < 0) {
        std::memcpy(m_text, digits.data(), digits.size());
        return m_text;
    }
    size_t width = (size_t)m_width;
    if (digits.size() > width)
        digits.erase(0, digits.size() - width); // the lowest digits that fit
    size_t pad = width - digits.size();
    std::memset(m_text, (BYTE)m_fill, pad);
    std::memcpy(m_text + pad, digits.data(), digits.size());
    return m_text;
}

// Text to numbers ------------------------------------------------------------

LONGLONG ParseNumberText(const CString& text, int radix)
{
    const char* s = text.GetString();
    size_t length = std::strlen(s);
    // Only a lower-case x marks the prefix. "0X1F" in radix 10 goes to strtoll, which stops at the
    // X and returns 0.
    if (length >= 3 && s[0] == '0' && s[1] == 'x') {
        ULONGLONG v = 0;
        for (const BYTE* p = (const BYTE*)s + 2; HexDigitValue(*p) >= 0; ++p)
            v = v * 16 + (ULONGLONG)HexDigitValue(*p);
        return (LONGLONG)v;
    }
    if (radix == 10)
        return std::strtoll(s, nullptr, 10);
    // Parser object: at most 20 characters, every one a digit.
    char copy[21];
    // The sign counts towards the 20 characters; whatever follows them is ignored.
    size_t n = length < 20 ? length : 20;
    std::memcpy(copy, s, n);
    copy[n] = 0;
    const BYTE* p = (const BYTE*)copy;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    ULONGLONG v = 0;
    for (; *p; ++p) {
        int digit = HexDigitValue(*p);
        // Also reached with -1 for a character that is no hexadecimal digit: 'g' counts as 103 -
        // 48 = 55, so "1g" in radix 16 is 16 + 55 = 71. Characters below '0' give a negative
        // digit, which the casts below sign-extend so that the sum wraps.
        if (digit < 10)
            digit = (int)*p - '0';
        v = v * (ULONGLONG)(LONGLONG)radix + (ULONGLONG)(LONGLONG)digit;
    }
    return (LONGLONG)(negative ? 0 - v : v);
}

ULONGLONG ParseHex64(char* text, int maxDigits)
{
    if (!text)
        return 0;
    // Upper case, leaving double-byte characters whole.
    for (BYTE* p = (BYTE*)text; *p; ++p) {
        // A trail byte can have the code of a letter, and changing it would turn the character
        // into another one.
        if (IsCp932LeadByte(*p) && p[1] != 0) {
            ++p;
            continue;
        }
        if (*p >= 'a' && *p <= 'z')
            *p = (BYTE)(*p - 32);
    }
    ULONGLONG v = 0;
    const BYTE* p = (const BYTE*)text;
    // The count stops the loop even if more digits follow; beyond 16 digits the highest ones are
    // shifted out.
    for (int i = 0; i < maxDigits && HexDigitValue(*p) >= 0; ++i, ++p)
        v = (v << 4) | (ULONGLONG)HexDigitValue(*p);
    return v;
}

LONG ParseIntWithCommas(const char* text)
{
    if (!text)
        return 0;
    const BYTE* p = (const BYTE*)text;
    bool negative = *p == '-';
    if (negative)
        ++p;
    DWORD v = 0;
    for (; (*p >= '0' && *p <= '9') || *p == ','; ++p)
        if (*p != ',')
            v = v * 10 + (DWORD)(*p - '0');
    // "-2,147,483,648" collects 2147483648, and its unsigned negation is the same bit pattern,
    // which is the lowest LONG.
    return (LONG)(negative ? 0 - v : v);
}

double ParseDoubleWithCommas(const char* text)
{
    if (!text)
        return 0;
    const BYTE* p = (const BYTE*)text;
    bool negative = *p == '-';
    if (negative)
        ++p;
    double v = 0;
    // A decimal point ends the loop like any other character, so "-1,234.75" gives -1234.
    for (; (*p >= '0' && *p <= '9') || *p == ','; ++p)
        if (*p != ',')
            v = v * 10 + (*p - '0');
    return negative ? -v : v;
}

bool IsDecimalText(const CString& text)
{
    for (const BYTE* p = (const BYTE*)text.GetString(); *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

bool IsHexText(const CString& text)
{
    for (const BYTE* p = (const BYTE*)text.GetString(); *p; ++p)
        if (HexDigitValue(*p) < 0)
            return false;
    return true;
}

bool CheckNonNegativeNumberText(const CString& text)
{
    // An empty text passes without a message; a sign, blank or point makes it fail.
    if (text.GetLength() == 0 || (text[0] != '-' && IsDecimalText(text)))
        return true;
    PromptMessageId(IDS_ENTER_NON_NEGATIVE_NUMBER, MB_OK | MB_ICONEXCLAMATION);
    return false;
}
