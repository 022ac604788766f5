// The protocol every scan dialog shares, on a test scan over a small range:
// the start once the window is visible, one message passed on per step,
// Cancel as a flag only (button, Escape, close box), the end from inside the
// start command's handler, and the progress and time texts on the test clock.
#include "scans/ScanDlg.h"

#include "platform/winui/CommCtrl.h"
#include "platform/win32/Time.h"
#include "platform/winui/WinDialog.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr UINT kTemplate = 9901;
constexpr UINT_PTR kTimer = 5;
constexpr UINT kStart = 2049;
constexpr UINT kProgress = 1023, kPosition = 1082, kElapsed = 1084, kRemaining = 1086;

const std::vector<BYTE>& TestTemplate(bool visible)
{
    static std::vector<BYTE> shown, hidden;
    std::vector<BYTE>& bytes = visible ? shown : hidden;
    if (bytes.empty()) {
        DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | (visible ? WS_VISIBLE : 0), 0, 0, 0,
                                200, 90, "scan");
        b.Item(PROGRESS_CLASS, "", kProgress, WS_VISIBLE | WS_BORDER, 7, 7, 186, 12)
            .Item("Static", "", kPosition, WS_VISIBLE, 7, 25, 90, 10)
            .Item("Static", "", kElapsed, WS_VISIBLE, 7, 40, 90, 10)
            .Item("Static", "", kRemaining, WS_VISIBLE, 100, 40, 90, 10)
            .Item("Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 75, 65, 50, 14);
        bytes = b.Bytes();
    }
    return bytes;
}

// Counts the messages it is handed; WM_APP + 1 moves the test clock on a
// little, so a timer falls due while the clock is otherwise still.
int g_counted = 0;
winui::test::TestClock* g_clock = nullptr;
LRESULT CALLBACK CounterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        ++g_counted;
        return 0;
    }
    if (message == WM_APP + 1) {
        if (g_clock)
            g_clock->Advance(100);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

struct StepSeen {
    ULONGLONG at;
    int counted;      // messages counted after the step's pump
    int percent;      // the bar
    std::string elapsed, remaining;
    std::string position;
};

class CTestScanDlg : public CScanDlg {
public:
    CTestScanDlg(ULONGLONG first, ULONGLONG last) : CScanDlg(kTemplate, kTimer, kStart)
    {
        SetScanRange(first, last);
        m_controls = {kProgress, kPosition, kElapsed, kRemaining};
    }
    std::function<void(CTestScanDlg&)> atStart;
    std::function<void(CTestScanDlg&, ULONGLONG)> beforeStep;
    bool ignoreCancel = false;
    int starts = 0;
    void SetMinWriteInterval(DWORD ms) { m_minWriteInterval = ms; }
    std::vector<StepSeen> steps;

protected:
    BOOL OnInitDialog() override
    {
        ++initCalls;
        return CScanDlg::OnInitDialog();
    }
    void RunScan() override
    {
        ++starts;
        if (atStart)
            atStart(*this);
        for (ULONGLONG p = m_scanFirst; p <= m_scanLast; ++p) {
            if (beforeStep)
                beforeStep(*this, p);
            bool stop = Step(p);
            char text[32] = {};
            StepSeen seen{p, g_counted, (int)::SendDlgItemMessage(m_hWnd, kProgress, PBM_GETPOS, 0, 0), "", "", ""};
            ::GetDlgItemText(m_hWnd, kPosition, text, sizeof text);
            seen.position = text;
            ::GetDlgItemText(m_hWnd, kElapsed, text, sizeof text);
            seen.elapsed = text;
            ::GetDlgItemText(m_hWnd, kRemaining, text, sizeof text);
            seen.remaining = text;
            steps.push_back(seen);
            if (stop && !ignoreCancel) {
                EndScan(false);
                return;
            }
        }
        EndScan(true);
    }

public:
    int initCalls = 0;
};

class ScanDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        WNDCLASS wc{};
        wc.lpfnWndProc = CounterProc;
        wc.lpszClassName = "ScanDlgTestCounter";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_counted = 0;
        g_clock = nullptr;
        m_counter = CreateWindowEx(0, "ScanDlgTestCounter", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                   nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_counter);
        FinishWindowTest();
    }
    INT_PTR Run(CTestScanDlg& dialog)
    {
        const std::vector<BYTE>& t = TestTemplate(true);
        dialog.InitModalIndirect(t.data(), t.size());
        return dialog.DoModal();
    }
    // Pumps until done() or ms have passed.
    template <class Done>
    void PumpFor(int ms, Done done)
    {
        ULONGLONG until = GetTickCount64() + ms;
        while (!done() && GetTickCount64() < until) {
            winui::test::PumpAll();
            usleep(2000);
        }
    }
    // Drains the queue, then posts n counted messages behind it.
    void QueueCounted(int n)
    {
        winui::test::PumpAll();
        for (int i = 0; i < n; ++i)
            PostMessage(m_counter, WM_APP, 0, 0);
    }

    HWND m_counter = nullptr;
    ScriptedPrompt m_prompt;
};

TEST_F(ScanDlgTest, StartsOnlyOnceTheWindowIsVisible)
{
    CTestScanDlg dialog(0, 2);
    const std::vector<BYTE>& t = TestTemplate(false);
    ASSERT_TRUE(dialog.CreateIndirect(t.data(), t.size()));
    PumpFor(200, [] { return false; });
    EXPECT_EQ(dialog.starts, 0) << "the timer leaves a hidden window alone and stays set";
    dialog.ShowWindow(SW_SHOW);
    PumpFor(2000, [&] { return dialog.starts > 0; });
    EXPECT_EQ(dialog.starts, 1);
    EXPECT_EQ(dialog.steps.size(), 3u);
    // A second start command finds the scan done.
    dialog.PostMessage(WM_COMMAND, kStart, 0);
    winui::test::PumpAll();
    EXPECT_EQ(dialog.starts, 1);
    dialog.DestroyWindow();
}

TEST_F(ScanDlgTest, EachStepPassesOnOneMessageAndTheEndIsOk)
{
    CTestScanDlg dialog(0, 4);
    dialog.atStart = [&](CTestScanDlg&) { QueueCounted(3); };
    EXPECT_EQ(Run(dialog), IDOK) << "the end of the range ends through OK, from the start command's handler";
    ASSERT_EQ(dialog.steps.size(), 5u);
    const int counted[] = {1, 2, 3, 3, 3};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(dialog.steps[i].counted, counted[i]) << "step " << i;
        EXPECT_EQ(dialog.steps[i].percent, (int)i * 25) << "step " << i;
    }
}

TEST_F(ScanDlgTest, CancelOnlySetsTheFlag)
{
    struct Case {
        const char* how;
        std::function<void(HWND)> cancel;
    };
    const Case cases[] = {
        {"button", [](HWND h) { SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(h, IDCANCEL)); }},
        {"escape", [](HWND h) { winui::test::Key(h, VK_ESCAPE); }},
        {"close box", [](HWND h) { winui::test::CloseBox(h); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A scan that stops at the flag ends with the cancel result after the step that passed the cancel on.
        CTestScanDlg stopping(0, 9);
        stopping.atStart = [&](CTestScanDlg&) { winui::test::PumpAll(); };
        stopping.beforeStep = [&](CTestScanDlg& d, ULONGLONG p) {
            if (p == 2)
                c.cancel(d.m_hWnd);
        };
        EXPECT_EQ(Run(stopping), IDCANCEL);
        EXPECT_EQ(stopping.m_cancelled, 1);
        // The button sets the flag at once; a key or the close box reaches it
        // through the messages the next steps pass on.
        EXPECT_GE(stopping.steps.size(), 3u);
        EXPECT_LE(stopping.steps.size(), 4u);
        // A scan that does not look at the flag is not closed by it.
        CTestScanDlg ignoring(0, 9);
        ignoring.ignoreCancel = true;
        ignoring.atStart = stopping.atStart;
        ignoring.beforeStep = stopping.beforeStep;
        EXPECT_EQ(Run(ignoring), IDOK);
        EXPECT_EQ(ignoring.m_cancelled, 1);
        EXPECT_EQ(ignoring.steps.size(), 10u);
    }
}

TEST_F(ScanDlgTest, CancelBeforeTheFirstStepStopsAfterIt)
{
    CTestScanDlg dialog(100, 199);
    dialog.atStart = [&](CTestScanDlg& d) {
        winui::test::PumpAll();
        d.PostMessage(WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(Run(dialog), IDCANCEL);
    ASSERT_EQ(dialog.steps.size(), 1u);
    EXPECT_EQ(dialog.steps[0].at, 100u);
}

TEST_F(ScanDlgTest, TimesFollowTheClockAndAreEmptyInTheFirstSecond)
{
    SYSTEMTIME start{2026, 12, 0, 27, 10, 0, 0, 0};
    winui::test::TestClock clock(start);
    g_clock = &clock;
    PostMessage(m_counter, WM_APP + 1, 0, 0);
    CTestScanDlg dialog(0, 10);
    // Positions 0 to 3 one second apart, then a step in the same second.
    dialog.beforeStep = [&](CTestScanDlg&, ULONGLONG p) {
        if (p >= 1 && p <= 3)
            clock.Advance(1000);
        if (p == 5)
            clock.Advance(1000);
    };
    EXPECT_EQ(Run(dialog), IDOK);
    ASSERT_EQ(dialog.steps.size(), 11u);
    struct Expected {
        ULONGLONG position;
        const char* elapsed;
        const char* remaining;
    };
    const Expected expected[] = {
        {0, "", ""},               // the first position shows no times
        {1, "0:00:01", "0:00:09"}, // 1 s for 1 unit, 9 to go
        {2, "0:00:02", "0:00:08"},
        {3, "0:00:03", "0:00:07"},
        {4, "0:00:03", "0:00:07"}, // the same second: unchanged
        {5, "0:00:04", "0:00:04"}, // 4 s for 5 units: 4 × 5 / 5
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.position);
        EXPECT_EQ(dialog.steps[e.position].elapsed, e.elapsed);
        EXPECT_EQ(dialog.steps[e.position].remaining, e.remaining);
    }
    EXPECT_EQ(dialog.steps[10].percent, 100);
}

TEST_F(ScanDlgTest, AOneUnitRangeNeverMovesTheBarOrShowsTimes)
{
    SYSTEMTIME start{2026, 12, 0, 27, 10, 0, 0, 0};
    winui::test::TestClock clock(start);
    g_clock = &clock;
    PostMessage(m_counter, WM_APP + 1, 0, 0);
    CTestScanDlg dialog(7, 7);
    dialog.beforeStep = [&](CTestScanDlg&, ULONGLONG) { clock.Advance(5000); };
    EXPECT_EQ(Run(dialog), IDOK);
    ASSERT_EQ(dialog.steps.size(), 1u);
    EXPECT_EQ(dialog.steps[0].percent, 0);
    EXPECT_EQ(dialog.steps[0].elapsed, "");
    EXPECT_EQ(dialog.steps[0].remaining, "");
}

TEST_F(ScanDlgTest, AWriteIntervalDrawsOnlyWhenThePercentageMoves)
{
    SYSTEMTIME start{2026, 12, 0, 27, 10, 0, 0, 0};
    winui::test::TestClock clock(start);
    g_clock = &clock;
    PostMessage(m_counter, WM_APP + 1, 0, 0);
    CTestScanDlg dialog(0, 1000);
    dialog.SetMinWriteInterval(1000); // the clock stands still: only the percentage draws
    EXPECT_EQ(Run(dialog), IDOK);
    ASSERT_EQ(dialog.steps.size(), 1001u);
    EXPECT_EQ(dialog.steps[0].position, "0");
    EXPECT_EQ(dialog.steps[9].position, "0") << "still 0 percent";
    EXPECT_EQ(dialog.steps[10].position, "10");
    EXPECT_EQ(dialog.steps[10].percent, 1);
    EXPECT_EQ(dialog.steps[1000].position, "1000");
}

TEST(ScanProgress, PercentAndRemainingArithmetic)
{
    EXPECT_EQ(ScanPercent(5, 5, 5), -1);
    EXPECT_EQ(ScanPercent(562, 63, 1062), 49);
    EXPECT_EQ(ScanPercent(0xFFFFFFFFFFull, 0, 0x1FFFFFFFFFFull), 49) << "64-bit range";
    CScanProgress times;
    times.Start(1000);
    EXPECT_FALSE(times.UpdateTimes(1000, 50, 0, 100));
    EXPECT_FALSE(times.UpdateTimes(1010, 0, 0, 100)) << "the first position";
    EXPECT_TRUE(times.UpdateTimes(3600 + 1000, 25, 0, 100));
    EXPECT_STREQ(times.m_elapsedText, "1:00:00");
    EXPECT_STREQ(times.m_remainingText, "3:00:00");
}

} // namespace
