/*
 * Converts between FILETIME ticks, calendar fields, Unix seconds, packed DOS dates and local time,
 * and supplies the current time and tick count. Calendar work goes through day numbers, to which
 * SystemTimeToTicks and TicksToSystemTime add the time of day. Local time comes from the process
 * time zone, with remembered offsets guarded by g_tzMutex, or from the rules in a
 * TIME_ZONE_INFORMATION. The clocks can be replaced for tests and have a lock of their own.
 */
#include "platform/win32/Time.h"

#include "platform/win32/LastError.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr ULONGLONG kTicksPerMs = 10'000;
constexpr ULONGLONG kTicksPerSecond = 10'000'000;
constexpr LONGLONG kTicksPerMinute = 60LL * 10'000'000;
constexpr LONGLONG kTicksPerDay = 86'400LL * 10'000'000;
// Largest tick count accepted. With the top bit clear, a count also fits a signed 64-bit value.
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;
// Days from 1601-01-01 to 1970-01-01, and the same span in seconds.
constexpr LONGLONG kDays1601To1970 = 134'774;
constexpr LONGLONG kSeconds1601To1970 = kDays1601To1970 * 86'400;

bool IsLeapYear(LONGLONG year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, since it indexes the table.
int DaysInMonth(LONGLONG year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (year >= 1).
LONGLONG DaysFromCivil(LONGLONG year, int month, int day)
{
    // Years are counted from March, so a leap day falls at the end of a year. January and February
    // belong to the year before.
    year -= month <= 2;
    const LONGLONG era = year / 400;
    const LONGLONG yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m, with March as 0: April gives 155 / 5
    // = 31, May 308 / 5 = 61.
    const LONGLONG dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const LONGLONG dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146,097 days. 1970-01-01 becomes era 4, day 135,080, so 584,388 + 135,080 -
    // 719,468 = 0.
    return era * 146'097 + dayOfEra - 719'468;
}

// Inverse of DaysFromCivil for days >= -134774 (1601-01-01).
void CivilFromDays(LONGLONG days, LONGLONG* year, int* month, int* day)
{
    // Within the stated range the shifted value is positive, so the truncating divisions below
    // round down as needed.
    days += 719'468;
    const LONGLONG era = days / 146'097;
    const LONGLONG dayOfEra = days - era * 146'097;
    // The correction terms take out the leap days, so that the last day of a 4-year or 400-year
    // span does not spill into the next year.
    const LONGLONG yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const LONGLONG dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Reverses the month formula: day 31 of the March-based year gives 157 / 153 = 1, which is
    // April, with day 1.
    const LONGLONG mp = (5 * dayOfYear + 2) / 153;
    *day = (int)(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = (int)(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

// 0 = Sunday.
int DayOfWeekFromDays1970(LONGLONG days)
{
    // Day 0 was a Thursday, hence the 4. The added 7 keeps negative days in range: -1 gives 10 % 7
    // = 3, a Wednesday.
    return (int)(((days % 7) + 7 + 4) % 7);
}

bool ValidSystemTime(const SYSTEMTIME& st)
{
    // The month is tested before DaysInMonth uses it as an index. wDayOfWeek is not looked at,
    // because the date determines it.
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

// Needs a year of 1601 or later, or the unsigned cast would wrap. 1601-01-02 00:00:01.500 is
// 86,401 seconds and 500 ms, so 864,015,000,000 ticks.
ULONGLONG SystemTimeToTicks(const SYSTEMTIME& st)
{
    const LONGLONG days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    const LONGLONG seconds = days * 86'400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    return (ULONGLONG)seconds * kTicksPerSecond + (ULONGLONG)st.wMilliseconds * kTicksPerMs;
}

void TicksToSystemTime(ULONGLONG ticks, SYSTEMTIME* st)
{
    const LONGLONG days1601 = (LONGLONG)(ticks / (ULONGLONG)kTicksPerDay);
    const ULONGLONG inDay = ticks % (ULONGLONG)kTicksPerDay;
    const LONGLONG days1970 = days1601 - kDays1601To1970;
    LONGLONG year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days1970, &year, &month, &day);
    const ULONGLONG seconds = inDay / kTicksPerSecond;
    st->wYear = (WORD)year;
    st->wMonth = (WORD)month;
    st->wDay = (WORD)day;
    st->wDayOfWeek = (WORD)DayOfWeekFromDays1970(days1970);
    st->wHour = (WORD)(seconds / 3600);
    st->wMinute = (WORD)(seconds / 60 % 60);
    st->wSecond = (WORD)(seconds % 60);
    // Ticks below a millisecond are dropped, so a round trip through SYSTEMTIME can lose
    // precision.
    st->wMilliseconds = (WORD)(inDay % kTicksPerSecond / kTicksPerMs);
}

// A remembered zone offset for one Unix instant. held marks a filled slot, as 0 is itself a valid
// instant.
struct KnownOffset {
    LONGLONG seconds;
    LONGLONG offset;
    bool held;
};
std::mutex g_tzMutex;
std::string g_lastTz;
bool g_tzKnown = false;
KnownOffset g_knownOffsets[64];
// Counted per thread, so holds can nest and one thread's hold does not stop another from
// re-reading TZ.
thread_local int t_timeZoneHolds = 0;

// tzset with TZ unset looks at /etc/localtime on every call; only a change
// of TZ needs it again. Called with g_tzMutex held.
void RefreshTimeZone()
{
    const char* tz = getenv("TZ");
    // The stored copy has a leading "=", so an empty TZ ("=") differs from an unset one (""). The
    // size test comes first and ensures that position 1 is valid for compare.
    const bool same = g_tzKnown && (tz ? g_lastTz.size() == strlen(tz) + 1 &&
                                             g_lastTz.compare(1, std::string::npos, tz) == 0
                                       : g_lastTz.empty());
    if (same)
        return;
    tzset();
    g_lastTz = tz ? std::string("=") + tz : std::string();
    g_tzKnown = true;
    // The remembered offsets belong to the old zone and must go with it.
    for (KnownOffset& k : g_knownOffsets)
        k.held = false;
}

// Offset of local time from UTC in seconds at a Unix instant, from the
// process time zone (TZ re-read first, unless a hold lives on this thread).
// Recent instants are remembered until TZ changes: a record's times are
// mostly alike.
LONGLONG LocalOffsetAt(LONGLONG unixSeconds)
{
    std::lock_guard<std::mutex> lock(g_tzMutex);
    if (t_timeZoneHolds == 0)
        RefreshTimeZone();
    // The unsigned cast gives negative instants a valid index: -1 lands in slot 63. Instants 64
    // seconds apart share a slot, and the later one replaces the earlier.
    KnownOffset& slot = g_knownOffsets[(ULONGLONG)unixSeconds % 64];
    if (slot.held && slot.seconds == unixSeconds)
        return slot.offset;
    const time_t t = (time_t)unixSeconds;
    struct tm parts {};
    // An instant the C library cannot convert counts as UTC and is not remembered.
    if (!localtime_r(&t, &parts))
        return 0;
    slot = KnownOffset{unixSeconds, (LONGLONG)parts.tm_gmtoff, true};
    return parts.tm_gmtoff;
}

LONGLONG UnixSecondsOfTicks(ULONGLONG ticks)
{
    return (LONGLONG)(ticks / kTicksPerSecond) - kSeconds1601To1970;
}

// Keeps the sum between 0 and kMaxFileTime and leaves result alone on failure. ticks must not
// exceed kMaxFileTime, or the second check would wrap. Adding a negative delta as unsigned wraps
// around to a subtraction.
bool AddTicks(ULONGLONG ticks, LONGLONG delta, ULONGLONG* result)
{
    if (delta < 0 && (ULONGLONG)(-delta) > ticks)
        return false;
    if (delta > 0 && (ULONGLONG)delta > kMaxFileTime - ticks)
        return false;
    *result = ticks + (ULONGLONG)delta;
    return true;
}

// Guards the replacement clocks; an empty function means the real clock is used.
std::mutex g_clockMutex;
std::function<FILETIME()> g_systemClock;
std::function<ULONGLONG()> g_tickClock;

FILETIME RealSystemTime()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return UnixTimeToFileTime(now.tv_sec, (uint32_t)now.tv_nsec);
}

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG ticks = FileTimeToQuad(*fileTime);
    // Checked before conversion, because the day arithmetic is signed.
    if (ticks > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TicksToSystemTime(ticks, systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    if (!systemTime || !fileTime || !ValidSystemTime(*systemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = QuadToFileTime(SystemTimeToTicks(*systemTime));
    return TRUE;
}

// Only the outermost hold looks at TZ. Until it ends, LocalOffsetAt skips that check on this
// thread, so many conversions in a row cost less. Destroy a hold on the thread that made it, as
// the count is thread-local.
CTimeZoneHold::CTimeZoneHold()
{
    if (t_timeZoneHolds++ == 0) {
        std::lock_guard<std::mutex> lock(g_tzMutex);
        RefreshTimeZone();
    }
}

CTimeZoneHold::~CTimeZoneHold()
{
    --t_timeZoneHolds;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    if (!fileTime || !localFileTime || FileTimeToQuad(*fileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG ticks = FileTimeToQuad(*fileTime);
    const LONGLONG offset = LocalOffsetAt(UnixSecondsOfTicks(ticks));
    ULONGLONG local = 0;
    // The offset is positive east of UTC: one hour ahead adds 3,600 * 10,000,000 ticks. A result
    // outside the file time range fails.
    if (!AddTicks(ticks, offset * (LONGLONG)kTicksPerSecond, &local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *localFileTime = QuadToFileTime(local);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime)
{
    if (!localFileTime || !fileTime || FileTimeToQuad(*localFileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG local = FileTimeToQuad(*localFileTime);
    const LONGLONG localSeconds = UnixSecondsOfTicks(local);
    // The offset at the guessed instant, refined once: exact outside the hour
    // around a transition; a time in a spring gap is taken in standard time.
    LONGLONG offset = LocalOffsetAt(localSeconds);
    offset = LocalOffsetAt(localSeconds - offset);
    ULONGLONG utc = 0;
    // The offset is subtracted here, so a local time just after the start of 1601 in a zone east
    // of UTC fails instead of wrapping.
    if (!AddTicks(local, -offset * (LONGLONG)kTicksPerSecond, &utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = QuadToFileTime(utc);
    return TRUE;
}

namespace {

// The instant (ticks in the zone's local clock) of a transition rule in a year,
// or false when the rule does not apply to that year.
bool TransitionInYear(const SYSTEMTIME& rule, LONGLONG year, ULONGLONG* ticks)
{
    if (rule.wMonth < 1 || rule.wMonth > 12 || rule.wHour >= 24 || rule.wMinute >= 60 || rule.wSecond >= 60)
        return false;
    int day = 0;
    // A rule with a year is a fixed date valid in that year alone. Without one, wDay is the week
    // of the month, 1 to 5, for the weekday in wDayOfWeek.
    if (rule.wYear != 0) {
        if (rule.wYear != year || rule.wDay < 1 || rule.wDay > DaysInMonth(year, rule.wMonth))
            return false;
        day = rule.wDay;
    } else {
        if (rule.wDayOfWeek > 6 || rule.wDay < 1 || rule.wDay > 5)
            return false;
        const int firstDow = DayOfWeekFromDays1970(DaysFromCivil(year, rule.wMonth, 1));
        // Finds the first such weekday, then adds weeks. For week 5, Sunday, in March 2023, the
        // 1st is a Wednesday: 1 + 4 + 28 = 33, which the loop brings back to 26, the last Sunday.
        day = 1 + (rule.wDayOfWeek - firstDow + 7) % 7 + (rule.wDay - 1) * 7;
        while (day > DaysInMonth(year, rule.wMonth))
            day -= 7;
    }
    SYSTEMTIME at {};
    at.wYear = (WORD)year;
    at.wMonth = rule.wMonth;
    at.wDay = (WORD)day;
    at.wHour = rule.wHour;
    at.wMinute = rule.wMinute;
    at.wSecond = rule.wSecond;
    *ticks = SystemTimeToTicks(at);
    return true;
}

}  // namespace

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone, const SYSTEMTIME* universalTime,
                                     SYSTEMTIME* localTime)
{
    if (!universalTime || !localTime || !ValidSystemTime(*universalTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG utc = SystemTimeToTicks(*universalTime);
    LONGLONG biasMinutes = 0;
    if (!timeZone) {
        // A bias is UTC minus local time, the reverse of the offset, hence the sign. Dividing by
        // 60 drops any odd seconds.
        biasMinutes = -LocalOffsetAt(UnixSecondsOfTicks(utc)) / 60;
    } else {
        biasMinutes = timeZone->Bias;
        ULONGLONG local = 0;
        // Without a month in both transition dates, or if either rule does not fit the year, the
        // plain Bias applies.
        if (AddTicks(utc, -(LONGLONG)timeZone->Bias * kTicksPerMinute, &local) && timeZone->StandardDate.wMonth &&
            timeZone->DaylightDate.wMonth) {
            // The rules are looked up for the local year, which can differ from the UTC year
            // around New Year.
            SYSTEMTIME localParts {};
            TicksToSystemTime(local, &localParts);
            ULONGLONG daylightStart = 0;  // local standard time
            ULONGLONG standardStart = 0;  // local daylight time
            if (TransitionInYear(timeZone->DaylightDate, localParts.wYear, &daylightStart) &&
                TransitionInYear(timeZone->StandardDate, localParts.wYear, &standardStart)) {
                const LONGLONG standardBias = timeZone->Bias + timeZone->StandardBias;
                const LONGLONG daylightBias = timeZone->Bias + timeZone->DaylightBias;
                ULONGLONG startUtc = 0;
                ULONGLONG endUtc = 0;
                // Each transition is given in the time in force just before it, so the start uses
                // the standard bias and the end the daylight one. With biases of -60 and -120, a
                // 02:00 start and a 03:00 end both fall at 01:00 UTC.
                if (AddTicks(daylightStart, standardBias * kTicksPerMinute, &startUtc) &&
                    AddTicks(standardStart, daylightBias * kTicksPerMinute, &endUtc)) {
                    // If daylight time starts later in the year than it ends, as in the southern
                    // hemisphere, it covers both ends of the year.
                    const bool daylight = startUtc < endUtc ? (utc >= startUtc && utc < endUtc)
                                                            : (utc >= startUtc || utc < endUtc);
                    biasMinutes = daylight ? daylightBias : standardBias;
                }
            }
        }
    }
    ULONGLONG local = 0;
    if (!AddTicks(utc, -biasMinutes * kTicksPerMinute, &local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SYSTEMTIME result {};
    TicksToSystemTime(local, &result);
    // The tick range reaches into 30828, a year ValidSystemTime does not accept.
    if (result.wYear < 1601 || result.wYear > 30827) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *localTime = result;
    return TRUE;
}

LONG CompareFileTime(const FILETIME* fileTime1, const FILETIME* fileTime2)
{
    const ULONGLONG a = FileTimeToQuad(*fileTime1);
    const ULONGLONG b = FileTimeToQuad(*fileTime2);
    // Compared rather than subtracted, since a 64-bit difference may not fit a LONG. Neither
    // pointer may be null.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The date packs years since 1980, month and day in 7, 4 and 5 bits: 0x5821 is 44, 1, 1, or
// 2024-01-01. The time counts seconds in twos.
BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* fileTime)
{
    SYSTEMTIME st {};
    st.wYear = (WORD)(1980 + (fatDate >> 9));
    st.wMonth = (WORD)((fatDate >> 5) & 0x0F);
    st.wDay = (WORD)(fatDate & 0x1F);
    st.wHour = (WORD)(fatTime >> 11);
    st.wMinute = (WORD)((fatTime >> 5) & 0x3F);
    st.wSecond = (WORD)((fatTime & 0x1F) * 2);
    // Its validation refuses what the bit fields can hold but a date cannot, such as month 0 or a
    // seconds field of 30, which gives 60.
    return SystemTimeToFileTime(&st, fileTime);
}

BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime)
{
    SYSTEMTIME st {};
    // Seven bits of year reach 1980 + 127 = 2107. Odd seconds are rounded down below, so 59 is
    // stored as 29 and reads back as 58.
    if (!fileTime || !fatDate || !fatTime || !FileTimeToSystemTime(fileTime, &st) || st.wYear < 1980 ||
        st.wYear > 2107) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fatDate = (WORD)(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *fatTime = (WORD)((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* systemTimeAsFileTime)
{
    std::function<FILETIME()> clock;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        // The clock is copied and then called outside the lock, so a replacement clock may itself
        // use these functions without a deadlock.
        clock = g_systemClock;
    }
    *systemTimeAsFileTime = clock ? clock() : RealSystemTime();
}

void GetSystemTime(SYSTEMTIME* systemTime)
{
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    // A replacement clock can return a time out of range; the caller then gets Monday 1601-01-01.
    if (!FileTimeToSystemTime(&now, systemTime))
        *systemTime = SYSTEMTIME {1601, 1, 1, 1, 0, 0, 0, 0};
}

void GetLocalTime(SYSTEMTIME* systemTime)
{
    FILETIME now {};
    FILETIME local {};
    GetSystemTimeAsFileTime(&now);
    // If the local time would leave the valid range, UTC is used in its place.
    if (!FileTimeToLocalFileTime(&now, &local))
        local = now;
    if (!FileTimeToSystemTime(&local, systemTime))
        *systemTime = SYSTEMTIME {1601, 1, 1, 1, 0, 0, 0, 0};
}

ULONGLONG GetTickCount64()
{
    std::function<ULONGLONG()> clock;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        clock = g_tickClock;
    }
    if (clock)
        return clock();
    timespec now {};
    // The monotonic clock does not jump when the system time is set.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (ULONGLONG)now.tv_sec * 1000 + (ULONGLONG)now.tv_nsec / 1'000'000;
}

DWORD GetTickCount()
{
    // Wraps to 0 after about 49.7 days, so intervals should be taken by unsigned DWORD
    // subtraction.
    return (DWORD)(GetTickCount64() & 0xFFFFFFFFu);
}

FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds)
{
    // A full second or more in nanoseconds is carried into seconds first.
    if (nanoseconds >= 1'000'000'000u) {
        seconds += nanoseconds / 1'000'000'000u;
        nanoseconds %= 1'000'000'000u;
    }
    if (seconds < -kSeconds1601To1970)
        return QuadToFileTime(0);
    const ULONGLONG since1601 = (ULONGLONG)(seconds + kSeconds1601To1970);
    // Tests the limit by division, before the multiplication that could overflow. Times past
    // either end are held at 0 or kMaxFileTime.
    if (since1601 > (kMaxFileTime - nanoseconds / 100) / kTicksPerSecond)
        return QuadToFileTime(kMaxFileTime);
    return QuadToFileTime(since1601 * kTicksPerSecond + nanoseconds / 100);
}

void FileTimeToUnixTime(const FILETIME& fileTime, int64_t* seconds, uint32_t* nanoseconds)
{
    const ULONGLONG ticks = FileTimeToQuad(fileTime);
    // The split happens on the unsigned count from 1601, so nanoseconds are never negative. Half a
    // second before 1970 gives -1 and 500,000,000.
    const LONGLONG unixSeconds = (LONGLONG)(ticks / kTicksPerSecond) - kSeconds1601To1970;
    if (seconds)
        *seconds = unixSeconds;
    if (nanoseconds)
        *nanoseconds = (uint32_t)(ticks % kTicksPerSecond * 100);
}

// An empty function brings back the real clock.
void SetSystemClockForTest(std::function<FILETIME()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_systemClock = std::move(clock);
}

void SetSystemTimeForTest(const FILETIME& fixed)
{
    // Captures the value by copy, so the caller's FILETIME need not outlive the call. The time
    // then stands still.
    SetSystemClockForTest([fixed] { return fixed; });
}

// Also governs GetTickCount, which takes its value from GetTickCount64.
void SetTickClockForTest(std::function<ULONGLONG()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_tickClock = std::move(clock);
}
