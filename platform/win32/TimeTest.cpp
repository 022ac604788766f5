#include "platform/win32/Time.h"

#include "platform/win32/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

SYSTEMTIME MakeSystemTime(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                          WORD ms = 0)
{
    SYSTEMTIME st {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    st.wMilliseconds = ms;
    return st;
}

ULONGLONG Ticks(const SYSTEMTIME& st)
{
    FILETIME ft {};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return FileTimeToQuad(ft);
}

// Sets TZ for the scope of a test and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

bool ZoneInstalled(const char* name)
{
    struct stat st {};
    return stat((std::string("/usr/share/zoneinfo/") + name).c_str(), &st) == 0;
}

ULONGLONG ToLocal(ULONGLONG utc)
{
    FILETIME in = QuadToFileTime(utc);
    FILETIME out {};
    EXPECT_TRUE(FileTimeToLocalFileTime(&in, &out));
    return FileTimeToQuad(out);
}

ULONGLONG ToUtc(ULONGLONG local)
{
    FILETIME in = QuadToFileTime(local);
    FILETIME out {};
    EXPECT_TRUE(LocalFileTimeToFileTime(&in, &out));
    return FileTimeToQuad(out);
}

constexpr ULONGLONG kHour = 36'000'000'000ull;
constexpr ULONGLONG kUnixEpoch = 116'444'736'000'000'000ull;

}  // namespace

TEST(Time, FileTimeEpochs)
{
    SYSTEMTIME st {};
    FILETIME zero {};
    ASSERT_TRUE(FileTimeToSystemTime(&zero, &st));
    EXPECT_EQ(st.wYear, 1601);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wDayOfWeek, 1);  // Monday
    EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0);

    EXPECT_EQ(Ticks(MakeSystemTime(1970, 1, 1)), kUnixEpoch);
    FILETIME epoch = QuadToFileTime(kUnixEpoch);
    ASSERT_TRUE(FileTimeToSystemTime(&epoch, &st));
    EXPECT_EQ(st.wYear, 1970);
    EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday

    // The last FILETIME that converts, and the first that does not.
    FILETIME last = QuadToFileTime(0x7FFFFFFFFFFFFFFFull);
    ASSERT_TRUE(FileTimeToSystemTime(&last, &st));
    EXPECT_EQ(st.wYear, 30828);
    EXPECT_EQ(st.wMonth, 9);
    EXPECT_EQ(st.wDay, 14);
    EXPECT_EQ(st.wHour, 2);
    EXPECT_EQ(st.wMinute, 48);
    EXPECT_EQ(st.wSecond, 5);
    EXPECT_EQ(st.wMilliseconds, 477);
    FILETIME tooLarge = QuadToFileTime(0x8000000000000000ull);
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(Time, SystemTimeRoundTripsAndAgreesWithUnixTime)
{
    struct Case {
        SYSTEMTIME st;
        WORD dayOfWeek;
    };
    const Case cases[] = {
        {MakeSystemTime(1601, 1, 1), 1},
        {MakeSystemTime(1900, 2, 28, 23, 59, 59, 999), 3},
        {MakeSystemTime(1980, 1, 1), 2},
        {MakeSystemTime(2000, 2, 29, 12, 0, 0), 2},
        {MakeSystemTime(2024, 2, 29, 9, 5, 7, 123), 4},
        {MakeSystemTime(2038, 1, 19, 3, 14, 8), 2},
        {MakeSystemTime(2107, 12, 31, 23, 59, 58), 6},
        {MakeSystemTime(30827, 12, 31, 23, 59, 59, 999), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.st.wYear);
        SYSTEMTIME in = c.st;
        in.wDayOfWeek = 6;  // ignored on input
        FILETIME ft {};
        ASSERT_TRUE(SystemTimeToFileTime(&in, &ft));
        SYSTEMTIME out {};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
        EXPECT_EQ(out.wYear, c.st.wYear);
        EXPECT_EQ(out.wMonth, c.st.wMonth);
        EXPECT_EQ(out.wDay, c.st.wDay);
        EXPECT_EQ(out.wHour, c.st.wHour);
        EXPECT_EQ(out.wMinute, c.st.wMinute);
        EXPECT_EQ(out.wSecond, c.st.wSecond);
        EXPECT_EQ(out.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(out.wDayOfWeek, c.dayOfWeek);

        // The C library's calendar agrees on the seconds since 1970.
        struct tm parts {};
        parts.tm_year = c.st.wYear - 1900;
        parts.tm_mon = c.st.wMonth - 1;
        parts.tm_mday = c.st.wDay;
        parts.tm_hour = c.st.wHour;
        parts.tm_min = c.st.wMinute;
        parts.tm_sec = c.st.wSecond;
        int64_t seconds = 0;
        uint32_t ns = 0;
        FileTimeToUnixTime(ft, &seconds, &ns);
        EXPECT_EQ(seconds, (int64_t)timegm(&parts));
        EXPECT_EQ(ns, c.st.wMilliseconds * 1'000'000u);
        EXPECT_EQ(parts.tm_wday, c.dayOfWeek);
    }
}

TEST(Time, SystemTimeToFileTimeRejectsInvalidFields)
{
    const SYSTEMTIME bad[] = {
        MakeSystemTime(1600, 12, 31),         MakeSystemTime(30828, 1, 1),
        MakeSystemTime(2024, 0, 1),           MakeSystemTime(2024, 13, 1),
        MakeSystemTime(2024, 1, 0),           MakeSystemTime(2023, 2, 29),
        MakeSystemTime(1900, 2, 29),          MakeSystemTime(2024, 4, 31),
        MakeSystemTime(2024, 1, 1, 24),       MakeSystemTime(2024, 1, 1, 0, 60),
        MakeSystemTime(2024, 1, 1, 0, 0, 60), MakeSystemTime(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& st : bad) {
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
                                        << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds);
        FILETIME ft {123, 456};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ft.dwLowDateTime, 123u);
    }
}

TEST(Time, DosDateTimeRoundTrips)
{
    struct Case {
        WORD date;
        WORD time;
        SYSTEMTIME st;
    };
    const Case cases[] = {
        {0x0021, 0x0000, MakeSystemTime(1980, 1, 1)},
        {0x585D, 0x48A3, MakeSystemTime(2024, 2, 29, 9, 5, 6)},  // 2-second steps
        {0x2A5C, 0xBF7D, MakeSystemTime(2001, 2, 28, 23, 59, 58)},
        {0xFF9F, 0xBF7D, MakeSystemTime(2107, 12, 31, 23, 59, 58)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        FILETIME ft {};
        ASSERT_TRUE(DosDateTimeToFileTime(c.date, c.time, &ft));
        EXPECT_EQ(FileTimeToQuad(ft), Ticks(c.st));
        WORD date = 0;
        WORD time = 0;
        ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
    }

    // Odd seconds and milliseconds are cut to the 2-second step below.
    FILETIME odd = QuadToFileTime(Ticks(MakeSystemTime(2024, 2, 29, 9, 5, 7, 999)));
    WORD date = 0;
    WORD time = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&odd, &date, &time));
    EXPECT_EQ(date, 0x585D);
    EXPECT_EQ(time, 0x48A3);
}

TEST(Time, DosDateTimeRejectsOutOfRange)
{
    const struct {
        WORD date;
        WORD time;
    } bad[] = {
        {0x0000, 0x0000},  // day 0, month 0
        {0x0020, 0x0000},  // day 0
        {0x0001, 0x0000},  // month 0
        {0x01A1, 0x0000},  // month 13
        {0x565D, 0x0000},  // 2023-02-29
        {0x0021, 0xC000},  // hour 24
        {0x0021, 0x0780},  // minute 60
        {0x0021, 0x001E},  // seconds 60
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(testing::Message() << std::hex << c.date << " " << c.time);
        FILETIME ft {};
        SetLastError(0);
        EXPECT_FALSE(DosDateTimeToFileTime(c.date, c.time, &ft));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }

    const SYSTEMTIME outside[] = {MakeSystemTime(1979, 12, 31, 23, 59, 59), MakeSystemTime(2108, 1, 1)};
    for (const SYSTEMTIME& st : outside) {
        FILETIME ft = QuadToFileTime(Ticks(st));
        WORD date = 0;
        WORD time = 0;
        SetLastError(0);
        EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
}

TEST(Time, CompareFileTimeIsUnsigned64)
{
    FILETIME a {0xFFFFFFFFu, 1};
    FILETIME b {0, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
    FILETIME high {0, 0x80000000u};
    EXPECT_EQ(CompareFileTime(&high, &b), 1);
}

TEST(Time, LocalTimeFollowsTzChanges)
{
    const ULONGLONG noon = Ticks(MakeSystemTime(2024, 2, 29, 12, 0, 0));
    {
        ScopedTimeZone zone("Asia/Tokyo");
        EXPECT_EQ(ToLocal(noon), noon + 9 * kHour);
        EXPECT_EQ(ToUtc(noon + 9 * kHour), noon);
        // Tokyo has no daylight saving time: summer is +9 too.
        const ULONGLONG summer = Ticks(MakeSystemTime(2024, 7, 1));
        EXPECT_EQ(ToLocal(summer), summer + 9 * kHour);
        // 1601 moves forward (tzdata's local mean time before 1888: +9:18:59);
        // near the end of the range the result would overflow.
        EXPECT_EQ(ToLocal(0), 9 * kHour + (18 * 60 + 59) * 10'000'000ull);
        FILETIME last = QuadToFileTime(0x7FFFFFFFFFFFFFFFull);
        FILETIME out {};
        SetLastError(0);
        EXPECT_FALSE(FileTimeToLocalFileTime(&last, &out));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        FILETIME early = QuadToFileTime(kHour);
        EXPECT_FALSE(LocalFileTimeToFileTime(&early, &out));
    }
    {
        ScopedTimeZone zone("UTC");
        EXPECT_EQ(ToLocal(noon), noon);
        EXPECT_EQ(ToUtc(noon), noon);
    }
}

TEST(Time, TimeZoneHoldKeepsTheZoneItBeganWith)
{
    const ULONGLONG noon = Ticks(MakeSystemTime(2024, 2, 29, 12, 0, 0));
    const ULONGLONG summer = Ticks(MakeSystemTime(2024, 7, 1));
    ScopedTimeZone tokyo("Asia/Tokyo");
    {
        CTimeZoneHold hold;
        EXPECT_EQ(ToLocal(noon), noon + 9 * kHour);
        setenv("TZ", "UTC", 1);
        {
            CTimeZoneHold inner;
            EXPECT_EQ(ToLocal(summer), summer + 9 * kHour) << "an inner hold keeps the outer one's zone";
        }
        EXPECT_EQ(ToLocal(summer + kHour), summer + 10 * kHour);
        EXPECT_EQ(ToUtc(noon + 9 * kHour), noon);
    }
    // Without a hold the change of TZ is seen.
    EXPECT_EQ(ToLocal(noon), noon);
    setenv("TZ", "Asia/Tokyo", 1);
    CTimeZoneHold hold;
    EXPECT_EQ(ToLocal(noon), noon + 9 * kHour) << "a hold begins with the zone in force";
}

TEST(Time, DaylightSavingZone)
{
    if (!ZoneInstalled("Europe/Berlin"))
        GTEST_SKIP() << "tzdata has no Europe/Berlin";
    ScopedTimeZone zone("Europe/Berlin");
    const ULONGLONG winter = Ticks(MakeSystemTime(2024, 1, 15, 12, 0, 0));
    const ULONGLONG summer = Ticks(MakeSystemTime(2024, 7, 15, 12, 0, 0));
    EXPECT_EQ(ToLocal(winter), winter + kHour);
    EXPECT_EQ(ToLocal(summer), summer + 2 * kHour);
    EXPECT_EQ(ToUtc(winter + kHour), winter);
    EXPECT_EQ(ToUtc(summer + 2 * kHour), summer);
    // The switch on 2024-03-31 at 01:00 UTC, one second either side.
    const ULONGLONG change = Ticks(MakeSystemTime(2024, 3, 31, 1, 0, 0));
    const ULONGLONG second = 10'000'000;
    EXPECT_EQ(ToLocal(change - second), change - second + kHour);
    EXPECT_EQ(ToLocal(change), change + 2 * kHour);
    // Local 02:30 on that day does not exist and is read in standard time;
    // 02:30 on 2024-10-27 occurs twice and is read as the second (standard).
    EXPECT_EQ(ToUtc(Ticks(MakeSystemTime(2024, 3, 31, 2, 30))), Ticks(MakeSystemTime(2024, 3, 31, 1, 30)));
    EXPECT_EQ(ToUtc(Ticks(MakeSystemTime(2024, 10, 27, 2, 30))), Ticks(MakeSystemTime(2024, 10, 27, 1, 30)));
    EXPECT_EQ(ToUtc(Ticks(MakeSystemTime(2024, 10, 27, 1, 30))), Ticks(MakeSystemTime(2024, 10, 26, 23, 30)));
}

TEST(Time, TzSpecificLocalTime)
{
    // Central European rules: UTC+1, daylight +2 from the last Sunday of March
    // 02:00 to the last Sunday of October 03:00.
    TIME_ZONE_INFORMATION berlin {};
    berlin.Bias = -60;
    berlin.StandardDate = SYSTEMTIME {0, 10, 0, 5, 3, 0, 0, 0};
    berlin.DaylightDate = SYSTEMTIME {0, 3, 0, 5, 2, 0, 0, 0};
    berlin.DaylightBias = -60;
    TIME_ZONE_INFORMATION tokyo {};
    tokyo.Bias = -540;

    const struct {
        const TIME_ZONE_INFORMATION* zone;
        SYSTEMTIME utc;
        SYSTEMTIME local;
    } cases[] = {
        {&tokyo, MakeSystemTime(2024, 12, 31, 20, 30), MakeSystemTime(2025, 1, 1, 5, 30)},
        {&berlin, MakeSystemTime(2024, 1, 15, 12), MakeSystemTime(2024, 1, 15, 13)},
        {&berlin, MakeSystemTime(2024, 3, 31, 0, 59, 59), MakeSystemTime(2024, 3, 31, 1, 59, 59)},
        {&berlin, MakeSystemTime(2024, 3, 31, 1), MakeSystemTime(2024, 3, 31, 3)},
        {&berlin, MakeSystemTime(2024, 10, 27, 0, 59, 59), MakeSystemTime(2024, 10, 27, 2, 59, 59)},
        {&berlin, MakeSystemTime(2024, 10, 27, 1), MakeSystemTime(2024, 10, 27, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.utc.wMonth << "-" << c.utc.wDay << " " << c.utc.wHour);
        SYSTEMTIME local {};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(c.zone, &c.utc, &local));
        EXPECT_EQ(Ticks(local), Ticks(c.local));
    }

    // Without a zone the process time zone answers.
    ScopedTimeZone zone("Asia/Tokyo");
    SYSTEMTIME local {};
    const SYSTEMTIME utc = MakeSystemTime(2024, 2, 29, 23, 0);
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    EXPECT_EQ(Ticks(local), Ticks(MakeSystemTime(2024, 3, 1, 8, 0)));
}

TEST(Time, InjectedClocks)
{
    ScopedTimeZone zone("Asia/Tokyo");
    SetSystemTimeForTest(QuadToFileTime(Ticks(MakeSystemTime(2024, 2, 29, 15, 30, 0, 250))));
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(FileTimeToQuad(now), Ticks(MakeSystemTime(2024, 2, 29, 15, 30, 0, 250)));
    SYSTEMTIME st {};
    GetSystemTime(&st);
    EXPECT_EQ(st.wHour, 15);
    EXPECT_EQ(st.wMilliseconds, 250);
    GetLocalTime(&st);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(st.wDayOfWeek, 5);
    SetSystemClockForTest({});

    // The real clock is after 2020 and agrees with time().
    GetSystemTimeAsFileTime(&now);
    int64_t seconds = 0;
    FileTimeToUnixTime(now, &seconds, nullptr);
    EXPECT_GT(seconds, 1'577'836'800);
    EXPECT_LE(std::llabs(seconds - (int64_t)time(nullptr)), 5);

    SetTickClockForTest([] { return 0x100000005ull; });
    EXPECT_EQ(GetTickCount64(), 0x100000005ull);
    EXPECT_EQ(GetTickCount(), 5u);
    SetTickClockForTest({});
    const ULONGLONG t1 = GetTickCount64();
    EXPECT_GE(GetTickCount64(), t1);
}

TEST(Time, UnixTimeConversionsClampAndSplit)
{
    EXPECT_EQ(FileTimeToQuad(UnixTimeToFileTime(0)), kUnixEpoch);
    EXPECT_EQ(FileTimeToQuad(UnixTimeToFileTime(1, 999'999'999)), kUnixEpoch + 19'999'999);
    EXPECT_EQ(FileTimeToQuad(UnixTimeToFileTime(-11'644'473'600)), 0u);
    EXPECT_EQ(FileTimeToQuad(UnixTimeToFileTime(-11'644'473'601)), 0u);
    EXPECT_EQ(FileTimeToQuad(UnixTimeToFileTime(INT64_MAX / 2)), 0x7FFFFFFFFFFFFFFFull);
    int64_t seconds = 0;
    uint32_t ns = 0;
    FileTimeToUnixTime(QuadToFileTime(kUnixEpoch - 1), &seconds, &ns);
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(ns, 999'999'900u);
}
