// The FILETIME texts of TextFormat.h. They need the time and date-format
// services of the platform layer.
#include "core/TextFormat.h"

#include "platform/win32/DateFormat.h"
#include "platform/win32/Locale.h"
#include "platform/win32/Time.h"

#include <cstdio>
#include <cstring>

namespace {
// Local time of fileTime, when it converts and lies in 1900 or later.
bool ToLocalSystemTime(const FILETIME* fileTime, SYSTEMTIME* st)
{
    FILETIME local;
    if (!fileTime || !FileTimeToLocalFileTime(fileTime, &local))
        return false;
    if (!FileTimeToSystemTime(&local, st))
        return false;
    return st->wYear >= 1900;
}
}

BOOL FileTimeToDisplayText(const FILETIME* fileTime, char* text)
{
    SYSTEMTIME st;
    if (!ToLocalSystemTime(fileTime, &st)) {
        if (text)
            text[0] = 0;
        return 0;
    }
    if (!text)
        return 1;
    char date[kFileTimeDateTextSize] = {};
    char time[kFileTimeDateTextSize] = {};
    if (GetDateFormat(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, (int)sizeof date) <= 0)
        date[0] = 0;
    if (GetTimeFormat(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &st, nullptr, time, (int)sizeof time) <= 0)
        time[0] = 0;
    std::snprintf(text, kFileTimeDisplayTextSize, "%s %s", date, time);
    return 1;
}

void FormatRecordTime(const FILETIME& time, char* text, size_t textSize)
{
    if (!text || textSize == 0)
        return;
    text[0] = 0;
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&time, &st))
        return;
    char date[64] = {};
    char clock[64] = {};
    if (!GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date))
        date[0] = 0;
    if (!GetTimeFormat(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &st, nullptr, clock, sizeof clock))
        clock[0] = 0;
    snprintf(text, textSize, "%s %s", date, clock);
}

BOOL FileTimeToShortDateText(const FILETIME* fileTime, char* text)
{
    SYSTEMTIME st;
    if (!ToLocalSystemTime(fileTime, &st)) {
        if (text)
            text[0] = 0;
        return 0;
    }
    if (text && GetDateFormat(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &st, nullptr, text,
                              (int)kFileTimeDateTextSize) <= 0)
        text[0] = 0;
    return 1;
}

const char* FileTimeToStampText(const FILETIME* fileTime)
{
    thread_local char buffer[256];
    FILETIME local;
    SYSTEMTIME st;
    if (!fileTime || !FileTimeToLocalFileTime(fileTime, &local))
        return "Error converting to local time !";
    if (!FileTimeToSystemTime(&local, &st))
        return "Error converting to system time !";
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return buffer;
}

BOOL GetFileTime1980(FILETIME* fileTime)
{
    SYSTEMTIME st = {};
    st.wYear = 1980;
    st.wMonth = 1;
    st.wDayOfWeek = 2;
    st.wDay = 1;
    return SystemTimeToFileTime(&st, fileTime);
}
