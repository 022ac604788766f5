// Names read from UNIX directories, turned into the program's code page.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

// 0-15 for a hexadecimal digit, -1 for any other character.
int ColonHexDigitValue(char c);
// ":hh" becomes the byte hh unless that byte is a control character, 0x7F,
// '/' or '\' (those stay as written); any other ':' becomes '#'. Returns the
// bytes written (at most size - 1, then a 0).
size_t DecodeColonHexName(const char* source, size_t length, char* target, size_t size);
bool IsValidUtf8Name(const BYTE* bytes, size_t length);
// JIS X 0208 and half-width kana in EUC-JP (no 3-byte JIS X 0212).
bool IsValidEucJpName(const BYTE* bytes, size_t length);
std::string EucJpToSjis(const BYTE* bytes, size_t length);
// The name as the program shows it: colon-hex decoded, or UTF-8 and EUC-JP
// converted to code page 932, or as read.
std::string ConvertUnixName(const BYTE* bytes, size_t length);
