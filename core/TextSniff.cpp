#include "core/TextSniff.h"

#include <cstring>
#include <strings.h>

bool IsBlankChar(BYTE c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsNameBreakChar(BYTE c)
{
    switch (c) {
    case '\n': case '\r': case '"': case '%': case '*': case ',': case '-': case '.':
    case '/': case ':': case '<': case '>': case '?': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool IsTextChar(BYTE c)
{
    return c > 0x08;
}

bool IsAllTextChars(const BYTE* bytes, int count)
{
    if (!bytes)
        return count <= 0;
    for (int i = 0; i < count; ++i)
        if (!IsTextChar(bytes[i]))
            return false;
    return true;
}

bool LooksLikeHtml(const BYTE* text, size_t length)
{
    if (!text)
        return false;
    if (length > HTML_SNIFF_BYTES)
        length = HTML_SNIFF_BYTES;
    size_t i = 0;
    while (i < length && IsBlankChar(text[i]))
        ++i;
    if (i >= HTML_SNIFF_BYTES || i >= length)
        return false; // all blank, or binary past the text
    if (text[i] != '<' || i >= 499)
        return false;
    auto startsWith = [&](const char* word, size_t n) {
        return i + n <= length && strncasecmp((const char*)text + i, word, n) == 0;
    };
    if (startsWith("<!DOCTYPE HTML", 14))
        return true;
    if (i >= 506)
        return false;
    if (startsWith("<script", 7))
        return true;
    if (i >= 508)
        return false;
    if (startsWith("<HTML", 5) || startsWith("<PRE>", 5))
        return true;
    return i < 511 && startsWith("<!", 2);
}

bool IsPaddedHeaderBlock(const BYTE* block)
{
    if (!block)
        return false;
    DWORD second = ((DWORD)block[4] << 24) | ((DWORD)block[5] << 16) | ((DWORD)block[6] << 8) | block[7];
    if (second != 512)
        return false;
    for (int i = 8; i < 512; ++i)
        if (block[i] != 0)
            return false;
    return true;
}

int GetIndexDatVersion(const BYTE* bytes, size_t length)
{
    static const char kMagic[] = "Client UrlCache MMF Ver";
    const size_t n = sizeof kMagic - 1;
    if (!bytes || length < n || memcmp(bytes, kMagic, n) != 0)
        return -1;
    auto is = [&](const char* version) {
        size_t v = strlen(version);
        return length >= n + 1 + v && bytes[n] == ' ' && memcmp(bytes + n + 1, version, v) == 0;
    };
    if (is("4.7"))
        return 0;
    if (is("5.2"))
        return 1;
    return 2;
}
