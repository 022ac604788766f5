// Locale information and the date and time formats (GetLocaleInfo,
// GetDateFormat, GetTimeFormat) for Japanese (0x411) and English (0x409);
// every other locale uses the English data (its ANSI code page excepted).
// Narrow text is in the locale's ANSI code page (932 for Japanese).
// Results count bytes including the terminating 0; a size of 0 asks for the
// size needed; a buffer too small fails with ERROR_INSUFFICIENT_BUFFER.
#pragma once

#include "platform/win32/Locale.h"
#include "platform/win32/Win32Types.h"

typedef DWORD LCTYPE;

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u
#define LOCALE_RETURN_NUMBER 0x20000000u

#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_SLANGUAGE 0x00000002u
#define LOCALE_SABBREVLANGNAME 0x00000003u
#define LOCALE_IDEFAULTCODEPAGE 0x0000000Bu
#define LOCALE_SLIST 0x0000000Cu
#define LOCALE_SDECIMAL 0x0000000Eu
#define LOCALE_STHOUSAND 0x0000000Fu
#define LOCALE_SGROUPING 0x00000010u
#define LOCALE_SDATE 0x0000001Du
#define LOCALE_STIME 0x0000001Eu
#define LOCALE_SSHORTDATE 0x0000001Fu
#define LOCALE_SLONGDATE 0x00000020u
#define LOCALE_ITIME 0x00000023u
#define LOCALE_S1159 0x00000028u
#define LOCALE_S2359 0x00000029u
// Day names start with Monday (1) and end with Sunday (7).
#define LOCALE_SDAYNAME1 0x0000002Au
#define LOCALE_SDAYNAME2 0x0000002Bu
#define LOCALE_SDAYNAME3 0x0000002Cu
#define LOCALE_SDAYNAME4 0x0000002Du
#define LOCALE_SDAYNAME5 0x0000002Eu
#define LOCALE_SDAYNAME6 0x0000002Fu
#define LOCALE_SDAYNAME7 0x00000030u
#define LOCALE_SABBREVDAYNAME1 0x00000031u
#define LOCALE_SABBREVDAYNAME2 0x00000032u
#define LOCALE_SABBREVDAYNAME3 0x00000033u
#define LOCALE_SABBREVDAYNAME4 0x00000034u
#define LOCALE_SABBREVDAYNAME5 0x00000035u
#define LOCALE_SABBREVDAYNAME6 0x00000036u
#define LOCALE_SABBREVDAYNAME7 0x00000037u
#define LOCALE_SMONTHNAME1 0x00000038u
#define LOCALE_SMONTHNAME2 0x00000039u
#define LOCALE_SMONTHNAME3 0x0000003Au
#define LOCALE_SMONTHNAME4 0x0000003Bu
#define LOCALE_SMONTHNAME5 0x0000003Cu
#define LOCALE_SMONTHNAME6 0x0000003Du
#define LOCALE_SMONTHNAME7 0x0000003Eu
#define LOCALE_SMONTHNAME8 0x0000003Fu
#define LOCALE_SMONTHNAME9 0x00000040u
#define LOCALE_SMONTHNAME10 0x00000041u
#define LOCALE_SMONTHNAME11 0x00000042u
#define LOCALE_SMONTHNAME12 0x00000043u
#define LOCALE_SABBREVMONTHNAME1 0x00000044u
#define LOCALE_SABBREVMONTHNAME2 0x00000045u
#define LOCALE_SABBREVMONTHNAME3 0x00000046u
#define LOCALE_SABBREVMONTHNAME4 0x00000047u
#define LOCALE_SABBREVMONTHNAME5 0x00000048u
#define LOCALE_SABBREVMONTHNAME6 0x00000049u
#define LOCALE_SABBREVMONTHNAME7 0x0000004Au
#define LOCALE_SABBREVMONTHNAME8 0x0000004Bu
#define LOCALE_SABBREVMONTHNAME9 0x0000004Cu
#define LOCALE_SABBREVMONTHNAME10 0x0000004Du
#define LOCALE_SABBREVMONTHNAME11 0x0000004Eu
#define LOCALE_SABBREVMONTHNAME12 0x0000004Fu
#define LOCALE_SSHORTTIME 0x00000079u
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_STIMEFORMAT 0x00001003u
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u
#define LOCALE_SYEARMONTH 0x00001006u

#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u
#define DATE_USE_ALT_CALENDAR 0x00000004u
#define DATE_YEARMONTH 0x00000008u
#define DATE_LTRREADING 0x00000010u
#define DATE_RTLREADING 0x00000020u
#define DATE_AUTOLAYOUT 0x00000040u

#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u

// Unknown types fail with ERROR_INVALID_FLAGS. With LOCALE_RETURN_NUMBER the
// numeric types (ILANGUAGE, IDEFAULTCODEPAGE, IDEFAULTANSICODEPAGE, ITIME)
// store a DWORD and need a buffer of 4.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int cchData);

// date null: the local time now. format null: the locale's short date
// (default), long date or year-month form as the flags choose; a format given
// with any of those flags or LOCALE_NOUSEROVERRIDE fails with
// ERROR_INVALID_FLAGS. Pictures: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, g,
// 'quoted text' ('' for a quote). Only the date fields are checked and used.
// The calendar is always the Gregorian one (DATE_USE_ALT_CALENDAR is accepted).
int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR dateText, int cchDate);

// time null: the local time now. Pictures: h hh H HH m mm s ss t tt, quoted
// text. TIME_NOSECONDS and TIME_NOMINUTESORSECONDS drop those fields and the
// separator before them; TIME_NOTIMEMARKER drops the marker and its separator.
int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR timeText, int cchTime);

inline int GetLocaleInfo(LCID locale, LCTYPE type, LPSTR data, int cchData)
{
    return GetLocaleInfoA(locale, type, data, cchData);
}
inline int GetDateFormat(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR dateText,
                         int cchDate)
{
    return GetDateFormatA(locale, flags, date, format, dateText, cchDate);
}
inline int GetTimeFormat(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR timeText,
                         int cchTime)
{
    return GetTimeFormatA(locale, flags, time, format, timeText, cchTime);
}
