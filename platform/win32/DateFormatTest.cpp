/*
 * Checks the date, time and locale formatters against CP932 and English texts. Three small
 * wrappers turn a call into a string, either the formatted text or an error marker holding the
 * last error, so that one table can compare successes and failures alike. Cases the wrappers
 * cannot express, such as size queries, short buffers, a null date or a binary result, call the
 * functions directly. The default locale, the TZ variable and the test clock are shared by the
 * whole process, so the tests that change them put them back before they end.
 */
#include "platform/win32/DateFormat.h"

#include "platform/win32/LastError.h"
#include "platform/win32/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Fields not named stay zero, wDayOfWeek among them, so a correct weekday in a result shows that
// the formatter worked it out from the date.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0)
{
    SYSTEMTIME st {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    return st;
}

// The formatted text, or "<error N>" with the last error.
std::string Date(LCID lcid, DWORD flags, const SYSTEMTIME& st, const char* format = nullptr)
{
    char buffer[128];
    // Cleared first, so a failure that sets no error reads "<error 0>" instead of showing a code
    // left by an earlier call.
    SetLastError(0);
    const int n = GetDateFormat(lcid, flags, &st, format, buffer, sizeof buffer);
    if (n == 0)
        return "<error " + std::to_string(GetLastError()) + ">";
    // The count includes the terminating 0: "2024/02/29" returns 11. EXPECT lets the text still be
    // returned and compared after a mismatch.
    EXPECT_EQ((size_t)n, strlen(buffer) + 1);
    return buffer;
}

std::string Time(LCID lcid, DWORD flags, const SYSTEMTIME& st, const char* format = nullptr)
{
    char buffer[128];
    SetLastError(0);
    const int n = GetTimeFormat(lcid, flags, &st, format, buffer, sizeof buffer);
    if (n == 0)
        return "<error " + std::to_string(GetLastError()) + ">";
    EXPECT_EQ((size_t)n, strlen(buffer) + 1);
    return buffer;
}

// Numeric types arrive here as text, such as "932". LOCALE_RETURN_NUMBER must not be passed,
// because it stores a binary DWORD that cannot be read as a string.
std::string Info(LCID lcid, LCTYPE type)
{
    char buffer[128];
    SetLastError(0);
    const int n = GetLocaleInfo(lcid, type, buffer, sizeof buffer);
    if (n == 0)
        return "<error " + std::to_string(GetLastError()) + ">";
    EXPECT_EQ((size_t)n, strlen(buffer) + 1);
    return buffer;
}

// CP932 bytes of the Japanese texts used below.
#define NEN "\x94\x4e"         // 年
// These are separate literals because a hex escape takes in every hex digit that follows: a '2'
// written straight after \x4e would be read as part of the escape. This text also serves as the
// short name of Monday.
#define TSUKI "\x8c\x8e"       // 月
#define NICHI "\x93\xfa"       // 日
// A single t in a picture gives only the first character of the marker, which is the two bytes 8c
// df and not one byte.
#define GOZEN "\x8c\xdf\x91\x4f"  // 午前
#define GOGO "\x8c\xdf\x8c\xe3"   // 午後
#define MOKU "\x96\xd8"        // 木
#define YOUBI "\x97\x6a\x93\xfa"  // 曜日

// A Thursday. The one-digit hour, minute and second show whether a picture pads with a zero, and
// the day exists only in a leap year.
const SYSTEMTIME kLeapDay = At(2024, 2, 29, 9, 5, 7);

}  // namespace

TEST(DateFormat, JapaneseDates)
{
    // A null format takes the locale's own picture, chosen by the flags. In the row with "d''
    // 'it''s' M", the pair of quotes after d is an empty quoted text and adds nothing, while the
    // pair inside 'it''s' gives one quote, so the result is "29 it's 2".
    const struct {
        DWORD flags;
        const char* format;
        const char* expected;
    } cases[] = {
        {DATE_SHORTDATE, nullptr, "2024/02/29"},
        {0, nullptr, "2024/02/29"},
        {DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, nullptr, "2024/02/29"},
        {DATE_LONGDATE, nullptr, "2024" NEN "2" TSUKI "29" NICHI},
        {DATE_YEARMONTH, nullptr, "2024" NEN "2" TSUKI},
        {0, "yyyy/MM/dd", "2024/02/29"},
        {0, "yy", "24"},
        {0, "M|MM|MMM|MMMM", "2|02|2" TSUKI "|2" TSUKI},
        {0, "d dd ddd dddd", "29 29 " MOKU " " MOKU YOUBI},
        {0, "'yyyy' yyyy", "yyyy 2024"},
        {0, "d'' 'it''s' M", "29 it's 2"},
        {0, "yyyy'" NEN, "2024" NEN},  // open quote runs to the end
        // Double-byte characters whose trail bytes are 'd', 'M' and 'y' are text.
        {0, "\x83\x64\x83\x4d\x83\x79 d", "\x83\x64\x83\x4d\x83\x79 29"},
        {0, "g yyyy", "\x90\xbc\x97\xef 2024"},
    };
    for (const auto& c : cases) {
        // A null format has no text to show, so the trace names it in words.
        SCOPED_TRACE(c.format ? c.format : "(locale format)");
        EXPECT_EQ(Date(0x411, c.flags, kLeapDay, c.format), c.expected);
    }
    // One y drops both the century and the leading zero, so 2005 becomes 5.
    EXPECT_EQ(Date(0x411, 0, At(2005, 1, 4), "y/M/d"), "5/1/4");
    // With no override in force, both default locale ids give the Japanese forms.
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, DATE_SHORTDATE, kLeapDay), "2024/02/29");
    EXPECT_EQ(Date(LOCALE_SYSTEM_DEFAULT, DATE_LONGDATE, At(1980, 1, 1)), "1980" NEN "1" TSUKI "1" NICHI);
}

TEST(DateFormat, JapaneseTimes)
{
    // The flags are traced on 9:05:07. TIME_NOMINUTESORSECONDS leaves "9", with both colons gone.
    // TIME_NOTIMEMARKER on "tt h:mm" also removes the space after the marker.
    // TIME_FORCE24HOURFORMAT makes h print 21 for nine in the evening but keeps the marker.
    const struct {
        SYSTEMTIME st;
        DWORD flags;
        const char* format;
        const char* expected;
    } cases[] = {
        {kLeapDay, 0, nullptr, "9:05:07"},
        {kLeapDay, LOCALE_NOUSEROVERRIDE, nullptr, "9:05:07"},
        {At(2024, 2, 29, 23, 59, 59), 0, nullptr, "23:59:59"},
        {kLeapDay, TIME_NOSECONDS, nullptr, "9:05"},
        {kLeapDay, TIME_NOMINUTESORSECONDS, nullptr, "9"},
        {kLeapDay, 0, "tt h:mm", GOZEN " 9:05"},
        {At(2024, 2, 29, 21, 5, 7), 0, "tt h:mm", GOGO " 9:05"},
        {At(2024, 2, 29, 12, 0, 0), 0, "t hh", "\x8c\xdf 12"},
        {kLeapDay, TIME_NOTIMEMARKER, "tt h:mm", "9:05"},
        {At(2024, 2, 29, 21, 5, 7), TIME_FORCE24HOURFORMAT, "tt h:mm", GOGO " 21:05"},
        {kLeapDay, 0, "HH'\x8e\x9e'mm'\x95\xaa'ss'\x95\x62'", "09\x8e\x9e" "05\x95\xaa" "07\x95\x62"},  // 時 分 秒
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(locale format)");
        EXPECT_EQ(Time(0x411, c.flags, c.st, c.format), c.expected);
    }
}

TEST(DateFormat, EnglishAndFallbackLocales)
{
    EXPECT_EQ(Date(0x409, DATE_SHORTDATE, kLeapDay), "2/29/2024");
    EXPECT_EQ(Date(0x409, DATE_LONGDATE, kLeapDay), "Thursday, February 29, 2024");
    // 3 December 2023 is a Sunday, and dd pads the day to 03.
    EXPECT_EQ(Date(0x409, 0, At(2023, 12, 3), "ddd, MMM dd yy"), "Sun, Dec 03 23");
    EXPECT_EQ(Time(0x409, 0, kLeapDay), "9:05:07 AM");
    // On the 12-hour clock both hour 0 and hour 12 print as 12; only the marker tells them apart.
    EXPECT_EQ(Time(0x409, 0, At(2024, 1, 1, 0, 0, 0)), "12:00:00 AM");
    EXPECT_EQ(Time(0x409, 0, At(2024, 1, 1, 12, 30, 0)), "12:30:00 PM");
    EXPECT_EQ(Time(0x409, TIME_NOSECONDS, At(2024, 1, 1, 21, 5, 7)), "9:05 PM");
    // The marker comes last in the English picture, so the space before it has to go as well.
    EXPECT_EQ(Time(0x409, TIME_NOTIMEMARKER, At(2024, 1, 1, 21, 5, 7)), "9:05:07");
    EXPECT_EQ(Time(0x409, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, At(2024, 1, 1, 21, 5, 7)), "21:05:07");
    EXPECT_EQ(Time(0x409, 0, kLeapDay, "t hh:mm:ss"), "A 09:05:07");

    // German falls back to the English data.
    EXPECT_EQ(Date(0x407, DATE_LONGDATE, kLeapDay), "Thursday, February 29, 2024");
    EXPECT_EQ(Time(0x407, 0, kLeapDay), "9:05:07 AM");

    // The default locale follows the test hook.
    SetDefaultLocaleForTest(0x409);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, DATE_SHORTDATE, kLeapDay), "2/29/2024");
    // Passing 0 ends the override. Without this, later tests in the same process would see English
    // as the default locale.
    SetDefaultLocaleForTest(0);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, DATE_SHORTDATE, kLeapDay), "2024/02/29");
}

TEST(DateFormat, SizesAndBuffers)
{
    char buffer[16];
    EXPECT_EQ(GetDateFormat(0x411, DATE_SHORTDATE, &kLeapDay, nullptr, nullptr, 0), 11);
    // 4 digits, 2 bytes, 1 digit, 2 bytes, 2 digits and 2 bytes make 13, and the terminating 0
    // makes 14.
    EXPECT_EQ(GetDateFormat(0x411, DATE_LONGDATE, &kLeapDay, nullptr, nullptr, 0), 14);  // bytes of CP932
    // The filler shows how far a call writes: after a result of 11 bytes, index 11 must still hold
    // 'x'.
    memset(buffer, 'x', sizeof buffer);
    SetLastError(0);
    // Ten bytes would hold the text but not its terminating 0, so the call has to fail.
    EXPECT_EQ(GetDateFormat(0x411, DATE_SHORTDATE, &kLeapDay, nullptr, buffer, 10), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetDateFormat(0x411, DATE_SHORTDATE, &kLeapDay, nullptr, buffer, 11), 11);
    EXPECT_STREQ(buffer, "2024/02/29");
    EXPECT_EQ(buffer[11], 'x');

    EXPECT_EQ(GetTimeFormat(0x411, 0, &kLeapDay, nullptr, nullptr, 0), 8);
    SetLastError(0);
    EXPECT_EQ(GetTimeFormat(0x411, 0, &kLeapDay, nullptr, buffer, 7), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    SetLastError(0);
    EXPECT_EQ(GetDateFormat(0x411, 0, &kLeapDay, nullptr, buffer, -1), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SetLastError(0);
    // A null buffer is accepted only together with size 0; with any other size it is a bad
    // parameter.
    EXPECT_EQ(GetTimeFormat(0x411, 0, &kLeapDay, nullptr, nullptr, 5), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLocaleInfo(0x411, LOCALE_SSHORTDATE, nullptr, 0), 11);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfo(0x411, LOCALE_SSHORTDATE, buffer, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

TEST(DateFormat, RejectsBadFlagsAndFields)
{
    const std::string flags = "<error " + std::to_string(ERROR_INVALID_FLAGS) + ">";
    const std::string parameter = "<error " + std::to_string(ERROR_INVALID_PARAMETER) + ">";
    // The short and long date flags exclude each other, and the next two rows show that a picture
    // given by the caller excludes such flags too.
    EXPECT_EQ(Date(0x411, DATE_SHORTDATE | DATE_LONGDATE, kLeapDay), flags);
    EXPECT_EQ(Date(0x411, DATE_SHORTDATE, kLeapDay, "yyyy"), flags);
    EXPECT_EQ(Date(0x411, LOCALE_NOUSEROVERRIDE, kLeapDay, "yyyy"), flags);
    EXPECT_EQ(Date(0x411, 0x1000, kLeapDay), flags);
    EXPECT_EQ(Time(0x411, LOCALE_NOUSEROVERRIDE, kLeapDay, "H"), flags);
    EXPECT_EQ(Time(0x411, 0x100, kLeapDay), flags);

    EXPECT_EQ(Date(0x411, 0, At(2023, 2, 29)), parameter);
    EXPECT_EQ(Date(0x411, 0, At(2024, 13, 1)), parameter);
    // 1601 is the first year a FILETIME can hold, so 1600 is refused although the date itself
    // exists.
    EXPECT_EQ(Date(0x411, 0, At(1600, 1, 1)), parameter);
    EXPECT_EQ(Time(0x411, 0, At(2024, 1, 1, 24, 0, 0)), parameter);
    EXPECT_EQ(Time(0x411, 0, At(2024, 1, 1, 0, 60, 0)), parameter);

    // Each call checks only its own fields; the day of the week is computed.
    SYSTEMTIME timeOnly = At(0, 0, 0, 9, 5, 7);
    EXPECT_EQ(Time(0x411, 0, timeOnly), "9:05:07");
    SYSTEMTIME dateOnly = At(2024, 2, 29, 99, 99, 99);
    // Deliberately wrong: 1 means Monday, yet the result must be Thursday. The time fields of 99
    // must be ignored as well.
    dateOnly.wDayOfWeek = 1;
    EXPECT_EQ(Date(0x409, 0, dateOnly, "dddd"), "Thursday");
}

TEST(DateFormat, NoTimeGivenUsesTheLocalClock)
{
    const char* old = getenv("TZ");
    // Copied at once, because the setenv below may invalidate the text getenv pointed to.
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Tokyo", 1);
    // Makes the C library read TZ again; the same is needed after TZ is put back.
    tzset();
    // Tokyo is nine hours ahead, so 20:15:30 becomes 5:15:30 on the next day, which is 1 March in
    // a leap year. Both the date and the hour therefore show that local time was used.
    SYSTEMTIME utc = At(2024, 2, 29, 20, 15, 30);
    FILETIME ft {};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    SetSystemTimeForTest(ft);
    char buffer[32];
    EXPECT_EQ(GetDateFormat(0x411, DATE_SHORTDATE, nullptr, nullptr, buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "2024/03/01");
    EXPECT_EQ(GetTimeFormat(0x411, 0, nullptr, nullptr, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "5:15:30");
    SetSystemClockForTest({});
    // Only whether old is null matters here; its text may no longer be valid, which is why saved
    // is used.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DateFormat, LocaleInfo)
{
    // Month names have consecutive ids, so LOCALE_SABBREVMONTHNAME1 + 8 is 0x4C, the ninth month.
    // The rows for 0x407 show English pictures, while the last rows show that the ANSI code page
    // still follows the locale asked for.
    const struct {
        LCID lcid;
        LCTYPE type;
        const char* expected;
    } cases[] = {
        {0x411, LOCALE_SSHORTDATE, "yyyy/MM/dd"},
        {0x411, LOCALE_SLONGDATE, "yyyy'" NEN "'M'" TSUKI "'d'" NICHI "'"},
        {0x411, LOCALE_STIMEFORMAT, "H:mm:ss"},
        {0x411, LOCALE_STIMEFORMAT | LOCALE_NOUSEROVERRIDE, "H:mm:ss"},
        {0x411, LOCALE_IDEFAULTANSICODEPAGE, "932"},
        {0x411, LOCALE_IDEFAULTCODEPAGE, "932"},
        {0x411, LOCALE_SDECIMAL, "."},
        {0x411, LOCALE_STHOUSAND, ","},
        {0x411, LOCALE_S1159, GOZEN},
        {0x411, LOCALE_S2359, GOGO},
        {0x411, LOCALE_SDAYNAME4, MOKU YOUBI},
        {0x411, LOCALE_SDAYNAME7, NICHI YOUBI},
        {0x411, LOCALE_SABBREVDAYNAME1, TSUKI},
        {0x411, LOCALE_SMONTHNAME12, "12" TSUKI},
        {0x411, LOCALE_ILANGUAGE, "0411"},
        {LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "yyyy/MM/dd"},
        {0x409, LOCALE_SSHORTDATE, "M/d/yyyy"},
        {0x409, LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
        {0x409, LOCALE_STIMEFORMAT, "h:mm:ss tt"},
        {0x409, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
        {0x409, LOCALE_IDEFAULTCODEPAGE, "437"},
        {0x409, LOCALE_SDAYNAME1, "Monday"},
        {0x409, LOCALE_SABBREVMONTHNAME1 + 8, "Sep"},
        {0x407, LOCALE_SSHORTDATE, "M/d/yyyy"},
        {0x407, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
        {0x804, LOCALE_IDEFAULTANSICODEPAGE, "936"},
        {0x412, LOCALE_IDEFAULTANSICODEPAGE, "949"},
        {0x404, LOCALE_IDEFAULTANSICODEPAGE, "950"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " " << c.type);
        EXPECT_EQ(Info(c.lcid, c.type), c.expected);
    }
    EXPECT_EQ(Info(0x411, 0x7FFF), "<error " + std::to_string(ERROR_INVALID_FLAGS) + ">");

    DWORD codePage = 0;
    // With LOCALE_RETURN_NUMBER the result counts the 4 bytes of the DWORD, and no terminating 0
    // is involved.
    EXPECT_EQ(GetLocaleInfo(0x411, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, (LPSTR)&codePage,
                            sizeof codePage),
              4);
    EXPECT_EQ(codePage, 932u);
    SetLastError(0);
    // A picture has no numeric form, so asking for one is a flag error even though the buffer is
    // large enough.
    EXPECT_EQ(GetLocaleInfo(0x411, LOCALE_SSHORTDATE | LOCALE_RETURN_NUMBER, (LPSTR)&codePage, sizeof codePage), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
}
