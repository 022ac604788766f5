// Code page, Symbol and combining tables of the Word character translation
// (unassigned positions give "?").
#pragma once

#include "platform/win32/Win32Types.h"

extern const WORD kWindows1252High[32];  // 0x80..0x9F
extern const WORD kWindows1250High[128]; // 0x80..0xFF
extern const WORD kDos850High[128];      // 0x80..0xFF
extern const WORD kMacRomanHigh[128];    // 0x80..0xFF, older form
extern const WORD kSymbolPrivate[224];   // 0xF020..0xF0FF
extern const WORD kCombiningRanges[100][2];
