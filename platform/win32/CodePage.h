// Conversions between code pages and UTF-16 (MultiByteToWideChar,
// WideCharToMultiByte) with Windows' answers, the UTF-16 text test, and the
// conversions at the host boundary (code page 932 to UTF-8 for Linux file
// names).
//
// Code pages: 932 (also CP_ACP, CP_OEMCP, CP_THREAD_ACP), 936, 949, 950,
// 1250, 1252, 437, 1361 (JOHAB), CP_UTF7 and CP_UTF8. Any other code page
// fails with ERROR_INVALID_PARAMETER.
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
// A destination size of 0 asks for the size needed. Failures return 0 and
// set the last error: ERROR_INVALID_PARAMETER (null or overlapping buffers,
// a length of 0 or below -1, an unknown code page, a default character with
// UTF-7/UTF-8), ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER (the
// destination is too small; what fitted has been written), and
// ERROR_NO_UNICODE_TRANSLATION (an invalid sequence with MB_ERR_INVALID_CHARS
// or WC_ERR_INVALID_CHARS).
//
// Narrow to wide: a byte sequence the code page does not define becomes the
// code page's Unicode default character (U+30FB for 932, U+003F for the
// others; UTF-8 gives U+FFFD per maximal invalid subsequence).
// Wide to narrow: a character the code page cannot represent becomes
// defaultChar (or '?') and sets *usedDefaultChar.
//
// Code page 932 gives such a character (a surrogate pair is one character)
// a run-local code of its user-defined area instead (UserDefinedCodes.h),
// and the user-defined area converts back to that character, in these calls
// and in the helpers below. Only when every code is taken, and for a lone
// surrogate, does the default character stand. An unassigned user-defined
// code reads as the private-use character U+E000 onwards.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte,
                        WCHAR* wide, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar,
                        char* multiByte, int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar);

// TRUE for the code pages listed above.
BOOL IsValidCodePage(UINT codePage);

// The code page's own form of one UTF-16 unit, without best fit and without
// run-local codes (so asking never assigns one): 1 or 2 bytes written, 0
// when the code page has none, -1 when it is no table code page (UTF-8, UTF-7).
int NativeUnitBytes(UINT codePage, WCHAR unit, BYTE* bytes);

// Whole-text helpers over the two calls above.
std::u16string AnsiToWide(std::string_view text, UINT codePage = CP_ACP);
std::string WideToAnsiString(std::u16string_view text, UINT codePage = CP_ACP);

// Host boundary: the ANSI code page (932) to UTF-8 and back. A character that
// has no form in the target (an invalid CP932 sequence, invalid UTF-8, a
// character outside CP932 once no run-local code is left) becomes '?'.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// UTF-16 text test.
#define IS_TEXT_UNICODE_ASCII16 0x0001
#define IS_TEXT_UNICODE_REVERSE_ASCII16 0x0010
#define IS_TEXT_UNICODE_STATISTICS 0x0002
#define IS_TEXT_UNICODE_REVERSE_STATISTICS 0x0020
#define IS_TEXT_UNICODE_CONTROLS 0x0004
#define IS_TEXT_UNICODE_REVERSE_CONTROLS 0x0040
#define IS_TEXT_UNICODE_SIGNATURE 0x0008
#define IS_TEXT_UNICODE_REVERSE_SIGNATURE 0x0080
#define IS_TEXT_UNICODE_ILLEGAL_CHARS 0x0100
#define IS_TEXT_UNICODE_ODD_LENGTH 0x0200
#define IS_TEXT_UNICODE_DBCS_LEADBYTE 0x0400
#define IS_TEXT_UNICODE_NULL_BYTES 0x1000
#define IS_TEXT_UNICODE_UNICODE_MASK 0x000F
#define IS_TEXT_UNICODE_REVERSE_MASK 0x00F0
#define IS_TEXT_UNICODE_NOT_UNICODE_MASK 0x0F00
#define IS_TEXT_UNICODE_NOT_ASCII_MASK 0xF000

// Whether the bytes look like little-endian UTF-16. *result on entry names
// the tests to run (all when result is null) and on return holds the tests
// that passed. TRUE when the byte-order mark FF FE leads; otherwise TRUE when
// a little-endian test passed and no reverse-signature or not-Unicode test
// did. When only reverse tests were asked for, TRUE when one of them passed.
BOOL IsTextUnicode(const void* buffer, int size, int* result);
