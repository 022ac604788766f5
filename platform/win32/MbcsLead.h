// Lead-byte tests of the double-byte code pages. The ANSI code page is 932.
#pragma once

#include "platform/win32/Win32Types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001
#define CP_JOHAB 1361

// The program's ANSI code page (932).
UINT GetACP();
UINT GetOEMCP();

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c);
// Lead byte of the ANSI code page.
BOOL IsDBCSLeadByte(BYTE c);

inline bool IsCp932LeadByte(BYTE c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
