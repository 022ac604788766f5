// FILETIME, SYSTEMTIME and DOS date/time conversions, the system clock and
// the tick counters. A FILETIME counts 100-ns intervals since 1601-01-01 UTC.
// Local time is the process time zone (TZ), re-read at every conversion.
#pragma once

#include "platform/win32/Win32Types.h"

#include <functional>

struct TIME_ZONE_INFORMATION {
    LONG Bias;  // minutes: UTC = local time + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;

// FALSE with ERROR_INVALID_PARAMETER for a FILETIME of 2^63 or more.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// Fields are checked (year 1601-30827, month 1-12, day within its month,
// hour < 24, minute and second < 60, milliseconds < 1000); wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);

// UTC to local and back with the offset in force at that instant (daylight
// saving time included). FALSE with ERROR_INVALID_PARAMETER when the result
// would leave the FILETIME range.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);

// While one lives on this thread, its local-time conversions take TZ as it
// was when the first one began, without looking it up at every call (for
// scans converting the times of many thousands of records).
class CTimeZoneHold {
public:
    CTimeZoneHold();
    ~CTimeZoneHold();
    CTimeZoneHold(const CTimeZoneHold&) = delete;
    CTimeZoneHold& operator=(const CTimeZoneHold&) = delete;
};

// timeZone null: the process time zone. Otherwise its Bias and, when both
// transition dates have a month, its standard/daylight rules (day-in-month
// form with wYear 0, or an absolute date for that year only).
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone, const SYSTEMTIME* universalTime,
                                     SYSTEMTIME* localTime);

// -1, 0 or 1 as the first time is earlier, equal or later.
LONG CompareFileTime(const FILETIME* fileTime1, const FILETIME* fileTime2);

// FAT date (bits 0-4 day, 5-8 month, 9-15 years since 1980) and time (bits 0-4
// seconds / 2, 5-10 minutes, 11-15 hours). No time-zone conversion either way:
// DOS times are local, so the FILETIME is a local one. Fields out of range fail
// with ERROR_INVALID_PARAMETER, as do years outside 1980-2107 going back.
BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* fileTime);
BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime);

void GetSystemTimeAsFileTime(FILETIME* systemTimeAsFileTime);
void GetSystemTime(SYSTEMTIME* systemTime);
void GetLocalTime(SYSTEMTIME* systemTime);

// Milliseconds since an arbitrary start (monotonic); the 32-bit form wraps.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Helpers of our own.
inline ULONGLONG FileTimeToQuad(const FILETIME& fileTime)
{
    return ((ULONGLONG)fileTime.dwHighDateTime << 32) | fileTime.dwLowDateTime;
}
inline FILETIME QuadToFileTime(ULONGLONG value)
{
    return FILETIME{(DWORD)(value & 0xFFFFFFFFu), (DWORD)(value >> 32)};
}
// Unix time (seconds and nanoseconds since 1970 UTC) to FILETIME, clamped to
// the FILETIME range (0 .. 2^63 - 1).
FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds = 0);
// FILETIME to Unix seconds (floor) and the nanoseconds within that second.
void FileTimeToUnixTime(const FILETIME& fileTime, int64_t* seconds, uint32_t* nanoseconds);

// Test hooks. The system clock answers GetSystemTime*, GetLocalTime and the
// date/time formats given no time; an empty function restores the real clock.
void SetSystemClockForTest(std::function<FILETIME()> clock);
void SetSystemTimeForTest(const FILETIME& fixed);
// The tick counter (milliseconds); an empty function restores the real one.
void SetTickClockForTest(std::function<ULONGLONG()> clock);
