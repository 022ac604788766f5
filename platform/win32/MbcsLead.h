// Lead-byte tests of the double-byte code pages. The ANSI code page is 932.
#pragma once

#include "platform/win32/Win32Types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001
#define CP_JOHAB 1361

// The program's ANSI code page (932).
UINT GetACP();
UINT GetOEMCP();

// CP_ACP, CP_OEMCP and CP_THREAD_ACP resolved to 932; other values as given.
UINT ResolveCodePage(UINT codePage);

// Lead bytes as Windows reports them for the code page (CPINFO.LeadByte):
// 932 0x81-0x9F and 0xE0-0xFC; 936, 949 and 950 0x81-0xFE; JOHAB 0x84-0xD3,
// 0xD8-0xDE and 0xE0-0xF9. A lead byte may begin a row that has no
// characters (user-defined rows); it still takes the next byte with it.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c);
// Lead byte of the ANSI code page.
BOOL IsDBCSLeadByte(BYTE c);

inline bool IsCp932LeadByte(BYTE c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Second byte of a code page 932 character: 0x40-0x7E and 0x80-0xFC. The
// range holds '@', the letters, '\\' (0x5C) and '|' (0x7C).
inline bool IsCp932TrailByte(BYTE c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
