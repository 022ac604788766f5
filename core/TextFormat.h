// Times, sizes and numbers as the texts the screens and exports show, and
// the numbers the user types into the sector and hex tools. Narrow texts.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

// String id of "enter a number of 0 or more".
#define IDS_ENTER_NON_NEGATIVE_NUMBER 51736

// Times (core/FileTimeText.cpp) -----------------------------------------------

// Size of the text buffer of FileTimeToDisplayText: two 40-character parts and a blank.
constexpr size_t kFileTimeDisplayTextSize = 81;
constexpr size_t kFileTimeDateTextSize = 40;

// Local short date, a blank and the local time (no user overrides). 1 when
// converted and the year is 1900 or later (also when text is null); else the
// text is empty and the result 0. text holds kFileTimeDisplayTextSize bytes.
BOOL FileTimeToDisplayText(const FILETIME* fileTime, char* text);
// The local short date alone; text holds kFileTimeDateTextSize bytes.
BOOL FileTimeToShortDateText(const FILETIME* fileTime, char* text);
// "yyyy/mm/dd hh:mm:ss" of the local time in a per-thread buffer that the
// next call on the thread overwrites.
const char* FileTimeToStampText(const FILETIME* fileTime);
// The time in the user's short date and time format, "<date> <time>", the
// FILETIME taken as it is (no time-zone change). Empty when it cannot be
// converted. text receives at most textSize bytes with the terminator.
void FormatRecordTime(const FILETIME& time, char* text, size_t textSize);
// FILETIME of 1980-01-01 00:00:00 UTC; the result of the conversion.
BOOL GetFileTime1980(FILETIME* fileTime);

// Sizes ----------------------------------------------------------------------

// "%d bytes" below 1 KB, else one cut (not rounded) decimal of KB, MB or GB.
void FormatSizeText(ULONGLONG size, char* text, size_t textSize);
CString FormatSizeString(ULONGLONG size);

// Numbers to text ------------------------------------------------------------

// The run-time library's 64-bit conversions (radix 2..36, lower-case
// letters; signed only in radix 10). Empty for another radix.
CString Uint64ToText(ULONGLONG value, int radix);
CString Int64ToText(LONGLONG value, int radix);
// Appends "%02X" per byte.
void AppendHexBytes(const BYTE* bytes, int count, CString& text);
// Digits with "," every three from the right; texts of at least 16 bytes.
void FormatIntWithCommas(LONG value, char* text, size_t textSize);
void FormatUintWithCommas(DWORD value, char* text, size_t textSize);
// Integer part with commas, then the fraction of the 10-significant-digit form.
void FormatDoubleWithCommas(double value, char* text, size_t textSize);

// A 64-bit value as digits of a radix, right-aligned in a fixed width.
class CNumberText {
public:
    // width -1: as many digits as needed; otherwise at most 20.
    CNumberText(ULONGLONG value, int width = -1, char fill = ' ');
    // Digits 0-9 then A-Z (radix 2..36, else an empty text). When the width is
    // smaller than the digits, the lowest digits that fit are kept.
    const char* Format(int radix);

    ULONGLONG m_value;
    int m_width;
    char m_fill;
    char m_text[21];
};

// Text to numbers ------------------------------------------------------------

// "0x..." (3 characters or more) is hexadecimal whatever the radix; radix 10
// is the run-time decimal conversion; other radices take every character as
// a digit (A-F/a-f 10..15, else its code minus '0') of at most 20 characters.
LONGLONG ParseNumberText(const CString& text, int radix);
// Upper-cases text in place, then reads up to maxDigits hexadecimal digits.
ULONGLONG ParseHex64(char* text, int maxDigits);
// Optional "-", decimal digits with "," ignored, up to another character.
LONG ParseIntWithCommas(const char* text);
double ParseDoubleWithCommas(const char* text);
// Every character is a decimal (hexadecimal) digit; "" answers true.
bool IsDecimalText(const CString& text);
bool IsHexText(const CString& text);
// True for a text of decimal digits only; otherwise shows message 51736 and
// answers false.
bool CheckNonNegativeNumberText(const CString& text);
