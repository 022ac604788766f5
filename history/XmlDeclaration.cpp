#include "history/XmlDeclaration.h"

#include <cstring>

namespace {
bool IsBlank(BYTE c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}

bool StartsWithXmlDeclaration(const BYTE* bytes, int length)
{
    if (!bytes || length <= 0)
        return false;
    int at = 0;
    auto skipBlanks = [&]() {
        while (at < length && IsBlank(bytes[at]))
            ++at;
    };
    auto token = [&](const char* text) {
        int n = (int)strlen(text);
        if (length - at < n || memcmp(bytes + at, text, n) != 0)
            return false;
        at += n;
        return true;
    };
    skipBlanks();
    if (!token("<?xml"))
        return false;
    // "<?xmlversion" is no declaration.
    if (at >= length || !IsBlank(bytes[at]))
        return false;
    skipBlanks();
    if (!token("version"))
        return false;
    skipBlanks();
    return token("=");
}
