#include "unixfs/UnixNames.h"

#include "platform/win32/CodePage.h"

#include <cstring>

int ColonHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

size_t DecodeColonHexName(const char* s, size_t length, char* target, size_t size)
{
    if (!target || size == 0)
        return 0;
    size_t out = 0;
    for (size_t i = 0; i < length && out + 1 < size; ++i) {
        if (s[i] != ':') {
            target[out++] = s[i];
            continue;
        }
        int hi = i + 2 < length ? ColonHexDigitValue(s[i + 1]) : -1;
        int lo = hi >= 0 ? ColonHexDigitValue(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            target[out++] = '#';
            continue;
        }
        BYTE b = (BYTE)(hi * 16 + lo);
        if (b < 0x20 || b == 0x7F || b == '/' || b == '\\') {
            // Kept as written: such a byte cannot be part of a name.
            for (size_t k = 0; k < 3 && out + 1 < size; ++k)
                target[out++] = s[i + k];
        } else {
            target[out++] = (char)b;
        }
        i += 2;
    }
    target[out] = 0;
    return out;
}

bool IsValidUtf8Name(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n;) {
        BYTE c = p[i];
        size_t extra;
        DWORD cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

bool IsValidEucJpName(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n;) {
        BYTE c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (c == 0x8E) {
            if (i + 1 >= n || p[i + 1] < 0xA1 || p[i + 1] > 0xDF)
                return false;
            i += 2;
        } else if (c >= 0xA1 && c <= 0xFE) {
            if (i + 1 >= n || p[i + 1] < 0xA1 || p[i + 1] > 0xFE)
                return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string EucJpToSjis(const BYTE* p, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n;) {
        BYTE c = p[i];
        if (c < 0x80 || i + 1 >= n) {
            out += (char)c;
            ++i;
            continue;
        }
        BYTE d = p[i + 1];
        if (c == 0x8E) {
            out += (char)d; // half-width kana
        } else {
            // JIS row and cell from EUC, then to Shift_JIS.
            int j1 = c - 0x80, j2 = d - 0x80;
            int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
            int s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
            out += (char)s1;
            out += (char)s2;
        }
        i += 2;
    }
    return out;
}

std::string ConvertUnixName(const BYTE* bytes, size_t length)
{
    const char* text = (const char*)bytes;
    if (memchr(bytes, ':', length)) {
        std::string decoded(length + 1, '\0');
        size_t n = DecodeColonHexName(text, length, decoded.data(), decoded.size());
        decoded.resize(n);
        return decoded;
    }
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = bytes[i] < 0x80;
    if (ascii)
        return std::string(text, length);
    if (IsValidUtf8Name(bytes, length))
        return Utf8ToAnsi(std::string_view(text, length));
    if (IsValidEucJpName(bytes, length))
        return EucJpToSjis(bytes, length);
    return std::string(text, length);
}
