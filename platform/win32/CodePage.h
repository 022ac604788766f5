// Conversions between code pages and UTF-16 (MultiByteToWideChar,
// WideCharToMultiByte) with Windows' answers, and the conversions at the
// host boundary (code page 932 to UTF-8 for Linux file names).
#pragma once

#include "platform/win32/MbcsLead.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <string_view>

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// cbMultiByte / cchWideChar of -1 take the text up to and including its 0.
// A destination size of 0 asks for the size needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte,
                        WCHAR* wide, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar,
                        char* multiByte, int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar);

// Whole-text helpers over the two calls above.
std::u16string AnsiToWide(std::string_view text, UINT codePage = CP_ACP);
std::string WideToAnsiString(std::u16string_view text, UINT codePage = CP_ACP);

// Host boundary: the ANSI code page (932) to UTF-8 and back. A character that
// has no form in the target becomes '?'.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
