#include "core/TextFormat.h"

#if __has_include("platform/win32/Time.h") && __has_include("platform/win32/DateFormat.h")

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>

namespace {
FILETIME MakeFileTime(ULONGLONG v)
{
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)v;
    ft.dwHighDateTime = (DWORD)(v >> 32);
    return ft;
}
}

TEST(FileTimeText, TimeBefore1900GivesEmptyText)
{
    FILETIME zero = MakeFileTime(0);
    char text[kFileTimeDisplayTextSize];
    std::strcpy(text, "x");
    EXPECT_EQ(FileTimeToDisplayText(&zero, text), 0);
    EXPECT_STREQ(text, "");
    char date[kFileTimeDateTextSize];
    std::strcpy(date, "x");
    EXPECT_EQ(FileTimeToShortDateText(&zero, date), 0);
    EXPECT_STREQ(date, "");
}

TEST(FileTimeText, Year1980)
{
    FILETIME ft;
    ASSERT_TRUE(GetFileTime1980(&ft));
    ULONGLONG v = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    EXPECT_EQ(v, 119600064000000000ull);

    char text[kFileTimeDisplayTextSize];
    EXPECT_EQ(FileTimeToDisplayText(&ft, text), 1);
    EXPECT_NE(std::strchr(text, ' '), nullptr);
    EXPECT_EQ(FileTimeToDisplayText(&ft, nullptr), 1);
    char date[kFileTimeDateTextSize];
    EXPECT_EQ(FileTimeToShortDateText(&ft, date), 1);
    EXPECT_NE(date[0], 0);
    std::string stamp = FileTimeToStampText(&ft);
    EXPECT_TRUE(std::regex_match(stamp, std::regex("19(79/12/31|80/01/01) [0-9]{2}:[0-9]{2}:00"))) << stamp;
}

TEST(FileTimeText, StampBufferIsPerThread)
{
    FILETIME ft;
    GetFileTime1980(&ft);
    const char* mine = FileTimeToStampText(&ft);
    const char* theirs = nullptr;
    std::thread([&] { theirs = FileTimeToStampText(&ft); }).join();
    EXPECT_NE(mine, theirs);
}

#endif
