/*
 * Walks, compares, searches and copies multibyte text one character at a time. CharLength decides
 * where each character ends and returns 0 at the terminator, which is what stops the loops;
 * Previous does the backward step. The exported functions handle null and then rely on these
 * helpers. The CharNextExA and CharPrevExA pair takes a code page, while the other walkers are
 * tied to 932 or the ANSI default.
 */
#include "platform/win32/Mbcs.h"

#include <cstring>

namespace {

typedef const unsigned char* Ptr;

bool IsLead(UINT codePage, BYTE c)
{
    return codePage == 932 ? IsCp932LeadByte(c) : IsDBCSLeadByteEx(codePage, c) != FALSE;
}

// Bytes in the character at p: 0 at the terminator, 2 for a lead byte with a
// non-zero byte after it, else 1.
size_t CharLength(UINT codePage, Ptr p)
{
    if (*p == 0)
        return 0;
    // p[1] may be read because *p is not the terminator; a lead byte at the very end counts as one
    // byte, so no walk steps over the terminator.
    return IsLead(codePage, *p) && p[1] != 0 ? 2 : 1;
}

// The start of the character before p (p > start). The bytes just before p
// that can only be lead bytes pair up from the last byte that cannot be a
// lead byte (which always ends a character), so their count decides whether
// the byte before p is a second byte. Bounded by p - start.
Ptr Previous(UINT codePage, Ptr start, Ptr p)
{
    Ptr q = p - 1;
    Ptr r = q;
    // With 'a' 0x95 0x5C and p at the end, one lead byte precedes q, an odd count, so the
    // character starts at 0x95. With 0x95 0x95 'a' the count is two and 'a' stands alone. start
    // must itself be a character boundary.
    while (r > start && IsLead(codePage, r[-1]))
        --r;
    return ((size_t)(q - r) % 2) ? q - 1 : q;
}

unsigned int MbcsCharValue(Ptr p, size_t len)
{
    // A length of 0 also lands here and yields 0, the terminator's own value.
    return len == 2 ? (unsigned)(p[0] << 8 | p[1]) : p[0];
}

// Lower case of ASCII and full-width Latin letters (0x8260-0x8279 upper,
// 0x8281-0x829A lower).
unsigned int ToLower(unsigned int c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0x8260 && c <= 0x8279)
        return c + 0x21;
    return c;
}

unsigned int ToUpper(unsigned int c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c >= 0x8281 && c <= 0x829A)
        return c - 0x21;
    return c;
}

// Orders characters as their bytes order: a single byte b sorts as b 0.
unsigned int SortKey(unsigned int c)
{
    // Without the shift the single byte 0xB1 would sort before 0x8340; as 0xB100 it sorts after
    // it, as its first byte does.
    return c < 0x100 ? c << 8 : c;
}

// Compares up to limit bytes without case: a negative, 0 or a positive value.
int CompareNoCase(Ptr a, Ptr b, size_t limit)
{
    size_t used = 0;
    while (used < limit) {
        size_t la = CharLength(932, a);
        size_t lb = CharLength(932, b);
        // A character that crosses the limit is compared by its first byte alone, so at most limit
        // bytes count.
        if (used + la > limit)
            la = 1;
        if (used + lb > limit)
            lb = 1;
        unsigned int ka = SortKey(ToLower(MbcsCharValue(a, la)));
        unsigned int kb = SortKey(ToLower(MbcsCharValue(b, lb)));
        if (ka != kb)
            return ka < kb ? -1 : 1;
        // Equal keys mean both strings ended here.
        if (la == 0)
            return 0;
        a += la;
        b += lb;
        // One counter serves both strings: a double-byte key has a non-zero low byte and a
        // single-byte key a zero one, so equal keys have equal lengths.
        used += la;
    }
    return 0;
}

// Works in place because both conversions keep a character's width: 0x82 0x81 becomes 0x82 0x60.
void ChangeCase(unsigned char* s, unsigned int (*change)(unsigned int))
{
    while (size_t len = CharLength(932, s)) {
        unsigned int c = change(MbcsCharValue(s, len));
        if (len == 2) {
            s[0] = (unsigned char)(c >> 8);
            s[1] = (unsigned char)c;
        } else {
            s[0] = (unsigned char)c;
        }
        s += len;
    }
}

} // namespace

LPSTR CharNextExA(WORD codePage, LPCSTR p, DWORD /*flags*/)
{
    if (!p)
        return nullptr;
    return (LPSTR)(p + CharLength(ResolveCodePage(codePage), (Ptr)p));
}

LPSTR CharPrevExA(WORD codePage, LPCSTR start, LPCSTR p, DWORD /*flags*/)
{
    if (!start || !p || p <= start)
        return (LPSTR)start;
    return (LPSTR)Previous(ResolveCodePage(codePage), (Ptr)start, (Ptr)p);
}

LPSTR CharNextA(LPCSTR p)
{
    return CharNextExA(CP_ACP, p, 0);
}

LPSTR CharPrevA(LPCSTR start, LPCSTR p)
{
    return CharPrevExA(CP_ACP, start, p, 0);
}

int lstrcmpiA(LPCSTR a, LPCSTR b)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    return CompareNoCase((Ptr)a, (Ptr)b, (size_t)-1);
}

int lstrlenA(LPCSTR s)
{
    // The cap keeps the length within int.
    return s ? (int)strnlen(s, 0x7FFFFFFF) : 0;
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxLength)
{
    if (!dst || !src)
        return nullptr;
    // With no room even for a terminator, dst is left untouched.
    if (maxLength <= 0)
        return dst;
    size_t room = (size_t)maxLength - 1;
    size_t i = 0;
    while (size_t len = CharLength(932, (Ptr)src + i)) {
        // For 'a' 0x95 0x5C and maxLength 3, room is 2: 'a' is copied, the pair would need 3, and
        // the result is "a".
        if (i + len > room)
            break;
        memcpy(dst + i, src + i, len);
        i += len;
    }
    dst[i] = 0;
    return dst;
}

int _ismbblead(unsigned int c)
{
    // The range test comes before the narrowing cast, which would turn 0x195 into the lead byte
    // 0x95.
    return c <= 0xFF && IsCp932LeadByte((BYTE)c);
}

int _ismbbtrail(unsigned int c)
{
    return c <= 0xFF && IsCp932TrailByte((BYTE)c);
}

unsigned char* _mbsinc(const unsigned char* p)
{
    // Steps one character; a lead byte before the terminator counts alone.
    size_t len = CharLength(932, p);
    // Unlike CharNextA, this moves past the terminator, so callers must test for the end first.
    return (unsigned char*)(p + (len ? len : 1));
}

unsigned char* _mbsdec(const unsigned char* start, const unsigned char* current)
{
    if (!start || !current || current <= start)
        return nullptr;
    return (unsigned char*)Previous(932, start, current);
}

unsigned char* _mbschr(const unsigned char* s, unsigned int c)
{
    if (!s)
        return nullptr;
    for (;;) {
        size_t len = CharLength(932, s);
        if (len == 0)
            return c == 0 ? (unsigned char*)s : nullptr;
        if (MbcsCharValue(s, len) == c)
            return (unsigned char*)s;
        s += len;
    }
}

unsigned char* _mbsrchr(const unsigned char* s, unsigned int c)
{
    if (!s)
        return nullptr;
    // Scans forward from the start, where character boundaries are certain, and remembers the
    // latest match.
    const unsigned char* found = nullptr;
    for (;;) {
        size_t len = CharLength(932, s);
        if (len == 0)
            return (unsigned char*)(c == 0 ? s : found);
        if (MbcsCharValue(s, len) == c)
            found = s;
        s += len;
    }
}

unsigned char* _mbsstr(const unsigned char* s, const unsigned char* sub)
{
    if (!s || !sub)
        return nullptr;
    size_t n = strlen((const char*)sub);
    if (n == 0)
        return (unsigned char*)s;
    for (;;) {
        // Compares bytes, but only at character starts, so a backslash is not found inside 0x95
        // 0x5C.
        if (strncmp((const char*)s, (const char*)sub, n) == 0)
            return (unsigned char*)s;
        size_t len = CharLength(932, s);
        if (len == 0)
            return nullptr;
        s += len;
    }
}

size_t _mbslen(const unsigned char* s)
{
    size_t count = 0;
    if (!s)
        return 0;
    while (size_t len = CharLength(932, s)) {
        s += len;
        ++count;
    }
    return count;
}

int _mbscmp(const unsigned char* a, const unsigned char* b)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;;) {
        size_t na = CharLength(932, a);
        size_t nb = CharLength(932, b);
        unsigned int ca = MbcsCharValue(a, na), cb = MbcsCharValue(b, nb);
        // Values compare without SortKey, so 0xB1 sorts before 0x8340 here, the reverse of
        // lstrcmpiA.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (na == 0)
            return 0;
        a += na;
        b += nb;
    }
}

int _mbsicmp(const unsigned char* a, const unsigned char* b)
{
    return lstrcmpiA((LPCSTR)a, (LPCSTR)b);
}

int _mbsnbicmp(const unsigned char* a, const unsigned char* b, size_t count)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    return CompareNoCase(a, b, count);
}

unsigned char* _mbsupr(unsigned char* s)
{
    if (s)
        ChangeCase(s, ToUpper);
    return s;
}

unsigned char* _mbslwr(unsigned char* s)
{
    if (s)
        ChangeCase(s, ToLower);
    return s;
}

unsigned char* _mbsnbcpy(unsigned char* dst, const unsigned char* src, size_t count)
{
    if (!dst || !src)
        return dst;
    size_t i = 0;
    while (i < count) {
        size_t len = CharLength(932, src + i);
        if (len == 0)
            break;
        // With count 2, 'a' 0x95 0x5C gives 'a' and 0.
        if (i + len > count) {
            dst[i++] = 0;
            break;
        }
        memcpy(dst + i, src + i, len);
        i += len;
    }
    while (i < count)
        dst[i++] = 0;
    return dst;
}
