/*
 * Checks the test doubles for time and system version. A simulated clock has to move wall time,
 * tick count and window timers in step, and a simulated version must answer only within its scope;
 * both tests end by asking again after the double is gone. Timer messages arrive by pumping the
 * queue, so each advance is followed by a pump before the counter is read.
 */
#include "platform/winui/test/TestHooks.h"

#include "platform/win32/SystemInfo.h"
#include "platform/win32/Time.h"
#include "platform/winui/UiLayer.h"

#include <gtest/gtest.h>

namespace {

int g_timerCount = 0;
LONG g_timerMessageTime = 0;

LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        ++g_timerCount;
        g_timerMessageTime = GetMessageTime();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(TestClock, WallClockTicksAndTimersMoveTogether)
{
    winui::test::EnsureApplication();
    WNDCLASS wc{};
    wc.lpfnWndProc = TimerProc;
    wc.lpszClassName = "TestClockWindow";
    ASSERT_NE(RegisterClass(&wc), 0);
    {
        // The third field is the day of the week. 23:59:30 UTC on 29 February plus nine hours is
        // 08:59:30 on 1 March; "JST-9" means nine hours ahead, as POSIX counts zones westward.
        SYSTEMTIME start{2004, 2, 0, 29, 23, 59, 30, 0}; // UTC
        winui::test::TestClock clock(start, "JST-9", 5000);
        HWND hwnd = CreateWindowEx(0, "TestClockWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(hwnd, nullptr);
        g_timerCount = 0;
        ASSERT_NE(SetTimer(hwnd, 1, 1000, nullptr), 0u);

        SYSTEMTIME local{};
        GetLocalTime(&local);
        EXPECT_EQ(local.wYear, 2004);
        EXPECT_EQ(local.wMonth, 3);
        EXPECT_EQ(local.wDay, 1);
        EXPECT_EQ(local.wHour, 8);
        EXPECT_EQ(GetTickCount(), 5000u);
        winui::test::PumpAll();
        EXPECT_EQ(g_timerCount, 0);

        clock.Advance(999);
        winui::test::PumpAll();
        EXPECT_EQ(g_timerCount, 0);
        // 999 + 1 reaches the period of 1000 exactly, so the tick count is 5000 + 1000 = 6000.
        clock.Advance(1);
        winui::test::PumpAll();
        EXPECT_EQ(g_timerCount, 1);
        EXPECT_EQ(g_timerMessageTime, 6000);
        EXPECT_EQ(GetTickCount64(), 6000u);
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        EXPECT_EQ(utc.wMonth, 2);
        EXPECT_EQ(utc.wDay, 29);
        EXPECT_EQ(utc.wSecond, 31);
        EXPECT_EQ(utc.wMilliseconds, 0);

        // The timer falls due at 7000, 8000 and 9000 while the clock jumps to 9500, yet only one
        // message comes.
        clock.Advance(3500); // one coalesced timer for three periods
        winui::test::PumpAll();
        EXPECT_EQ(g_timerCount, 2);
        EXPECT_EQ(clock.Elapsed(), 4500u);
        // The window is gone before its class is unregistered below.
        KillTimer(hwnd, 1);
        DestroyWindow(hwnd);
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
    }
    // Real clocks again: the wall clock is past 2004.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_GT(now.wYear, 2004);
    UnregisterClass("TestClockWindow", nullptr);
}

TEST(TestVersion, AnswersWhileItLives)
{
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof(info);
    {
        auto version = winui::test::TestVersion::Windows98();
        ASSERT_TRUE(GetVersionEx(&info));
        EXPECT_EQ(info.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_WINDOWS);
        EXPECT_EQ(info.dwMajorVersion, 4u);
        EXPECT_EQ(info.dwMinorVersion, 10u);
    }
    {
        winui::test::TestVersion version(VER_PLATFORM_WIN32_NT, 4, 0, 1381);
        ASSERT_TRUE(GetVersionEx(&info));
        EXPECT_EQ(info.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
        EXPECT_EQ(info.dwMajorVersion, 4u);
        EXPECT_EQ(info.dwBuildNumber, 1381u);
    }
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
}

} // namespace
