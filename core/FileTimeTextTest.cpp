#include "core/TextFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
// Sets TZ for the scope of a test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = getenv("TZ"))
            m_old = old;
        m_hadOld = getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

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
    ScopedTimeZone tokyo("Asia/Tokyo");
    FILETIME ft;
    ASSERT_TRUE(GetFileTime1980(&ft));
    ULONGLONG v = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    EXPECT_EQ(v, 119600064000000000ull);

    char text[kFileTimeDisplayTextSize];
    EXPECT_EQ(FileTimeToDisplayText(&ft, text), 1);
    EXPECT_STREQ(text, "1980/01/01 9:00:00");
    EXPECT_EQ(FileTimeToDisplayText(&ft, nullptr), 1);
    char date[kFileTimeDateTextSize];
    EXPECT_EQ(FileTimeToShortDateText(&ft, date), 1);
    EXPECT_STREQ(date, "1980/01/01");
    EXPECT_STREQ(FileTimeToStampText(&ft), "1980/01/01 09:00:00");

    // A time that has no local form.
    FILETIME beyond = MakeFileTime(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(FileTimeToDisplayText(&beyond, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(std::string(FileTimeToStampText(&beyond)).rfind("Error converting to ", 0), 0u);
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
