// Multibyte text walkers over code page 932 (CharNext, the _mbs functions,
// lstrcmpi). A lead byte followed by a non-zero byte is one character with
// it, so a second byte 0x5C ('\\') or 0x7C ('|') is never taken for the
// ASCII character.
#pragma once

#include "platform/win32/MbcsLead.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

// The next character; at the terminator, the terminator itself.
LPSTR CharNextA(LPCSTR p);
// The start of the character before p; start when p is at or before start.
LPSTR CharPrevA(LPCSTR start, LPCSTR p);
// The same over the lead bytes of codePage (0 is the ANSI code page).
LPSTR CharNextExA(WORD codePage, LPCSTR p, DWORD flags);
LPSTR CharPrevExA(WORD codePage, LPCSTR start, LPCSTR p, DWORD flags);

inline LPSTR CharNext(LPCSTR p)
{
    return CharNextA(p);
}

inline LPSTR CharPrev(LPCSTR start, LPCSTR p)
{
    return CharPrevA(start, p);
}

// Case-insensitive comparison (-1, 0, 1): ASCII letters and the full-width
// Latin letters of 932 compare without case; other characters compare by
// their bytes. Null sorts before any string.
int lstrcmpiA(LPCSTR a, LPCSTR b);
// Length in bytes; 0 for null.
int lstrlenA(LPCSTR s);
// Copies at most maxLength - 1 bytes and a terminator. A double-byte
// character that would not fit whole is left out rather than cut in two.
// Returns dst (null when dst or src is null).
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxLength);

inline int lstrcmpi(LPCSTR a, LPCSTR b)
{
    return lstrcmpiA(a, b);
}

inline int lstrlen(LPCSTR s)
{
    return lstrlenA(s);
}

inline LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int maxLength)
{
    return lstrcpynA(dst, src, maxLength);
}

// The _mbs functions over code page 932. A double-byte character as a value
// is lead << 8 | trail.
int _ismbblead(unsigned int c);
int _ismbbtrail(unsigned int c);
unsigned char* _mbsinc(const unsigned char* p);
// The character before current, or null when current is at or before start.
unsigned char* _mbsdec(const unsigned char* start, const unsigned char* current);
// First / last character c (the terminator when c is 0), or null.
unsigned char* _mbschr(const unsigned char* s, unsigned int c);
unsigned char* _mbsrchr(const unsigned char* s, unsigned int c);
// First occurrence of sub that starts on a character boundary, or null.
unsigned char* _mbsstr(const unsigned char* s, const unsigned char* sub);
// Number of characters.
size_t _mbslen(const unsigned char* s);
// Character by character (a double-byte character as lead << 8 | trail):
// a negative, 0 or a positive value.
int _mbscmp(const unsigned char* a, const unsigned char* b);
// Case-insensitive comparison as lstrcmpiA (a negative, 0 or a positive value).
int _mbsicmp(const unsigned char* a, const unsigned char* b);
// The same over at most count bytes.
int _mbsnbicmp(const unsigned char* a, const unsigned char* b, size_t count);
// In-place case change of ASCII and full-width Latin letters; returns s.
unsigned char* _mbsupr(unsigned char* s);
unsigned char* _mbslwr(unsigned char* s);
// Copies whole characters of src into at most count bytes of dst; a
// character that would not fit whole leaves a 0 instead; the rest of the
// count bytes are filled with 0 (dst is not terminated when src fills them).
unsigned char* _mbsnbcpy(unsigned char* dst, const unsigned char* src, size_t count);

// The same for char text (narrow text in the program is char).
inline char* _mbsinc(const char* p)
{
    return (char*)_mbsinc((const unsigned char*)p);
}

inline char* _mbsdec(const char* start, const char* current)
{
    return (char*)_mbsdec((const unsigned char*)start, (const unsigned char*)current);
}

inline char* _mbschr(const char* s, unsigned int c)
{
    return (char*)_mbschr((const unsigned char*)s, c);
}

inline char* _mbsrchr(const char* s, unsigned int c)
{
    return (char*)_mbsrchr((const unsigned char*)s, c);
}

inline char* _mbsstr(const char* s, const char* sub)
{
    return (char*)_mbsstr((const unsigned char*)s, (const unsigned char*)sub);
}

inline size_t _mbslen(const char* s)
{
    return _mbslen((const unsigned char*)s);
}

inline int _mbscmp(const char* a, const char* b)
{
    return _mbscmp((const unsigned char*)a, (const unsigned char*)b);
}

inline int _mbsicmp(const char* a, const char* b)
{
    return _mbsicmp((const unsigned char*)a, (const unsigned char*)b);
}

inline int _mbsnbicmp(const char* a, const char* b, size_t count)
{
    return _mbsnbicmp((const unsigned char*)a, (const unsigned char*)b, count);
}

inline char* _mbsupr(char* s)
{
    return (char*)_mbsupr((unsigned char*)s);
}

inline char* _mbslwr(char* s)
{
    return (char*)_mbslwr((unsigned char*)s);
}

inline char* _mbsnbcpy(char* dst, const char* src, size_t count)
{
    return (char*)_mbsnbcpy((unsigned char*)dst, (const unsigned char*)src, count);
}
