/*
 * Checks a progress control that draws its own text, run in a live window with a clock the tests
 * move by hand. The fixture makes a host window and a bar 400 pixels wide for each test; Shown
 * forces a paint, keeps its picture and hands back the drawn text for comparison. The timed tests
 * set up a TestClock before StartTimer, so that elapsed and remaining times come out as exact
 * numbers. The repaint tests settle the window first and then compare paint counts, which tells a
 * repaint inside SetPos from one left to the queue.
 */
#include "ui/TextProgressCtrl.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using winui::test::Grab;
using winui::test::GrabPath;

class TextProgressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs on a missing
        // window; TearDown still runs.
        ASSERT_TRUE(m_host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 40), nullptr, 0));
        ASSERT_TRUE(m_progress.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 30), &m_host, 1));
        m_progress.SetBarColor(RGB(0x2B, 0xD2, 0x28)).SetBkColor(RGB(255, 255, 255));
    }
    void TearDown() override
    {
        // The child window goes before its host, since destroying the host would take the child
        // along with it.
        m_progress.DestroyWindow();
        m_host.DestroyWindow();
        FinishWindowTest();
    }
    // What the control shows after a paint (and its picture kept as name).
    std::string Shown(const std::string& name)
    {
        m_progress.Invalidate();
        // EXPECT and not ASSERT, because gtest's fatal assertions can only stand in functions that
        // return void.
        EXPECT_TRUE(Grab(m_progress.m_hWnd, GrabPath(name)));
        return std::string(m_progress.GetDrawnText());
    }

    CWnd m_host;
    CTextProgressCtrl m_progress;
    ScriptedPrompt prompt;
};

TEST_F(TextProgressTest, ModesWithElapsedAndRemainingTimes)
{
    SYSTEMTIME start = {2026, 5, 0, 10, 9, 0, 0, 0};
    winui::test::TestClock clock(start);
    m_progress.SetRange(0, 100);
    m_progress.StartTimer(1000);
    clock.Advance(30 * 1000);
    m_progress.SetPos(25); // a quarter done after 30 s: 90 s to go
    m_progress.EstimateRemaining(1000, 100); // 30 s for a tenth: 270 s to go
    EXPECT_EQ(m_progress.GetRemainingEstimate(), 270u);

    // The clock stands still through the loop, so each row is worked out from 25 of 100 after 30
    // s. Mode 4 shows the 270 s from EstimateRemaining where mode 3 derives 90 s from the
    // position; mode 5 leaves the window text out, and mode 9 shows just that text.
    struct Case {
        int mode;
        const char* text; // the window text
        const char* shown; // UTF-8
    } cases[] = {
        {1, "", "25%"},
        {1, "コピー中", "コピー中(25%)"},
        {2, "", "経過時間: 25%, 残り時間: 0:01:30"},
        {2, "コピー中", "コピー中 (経過時間: 25%, 残り時間: 0:01:30)"},
        {3, "", "進捗:25/100 ﾌｧｲﾙ(25%),経過時間:0:00:30,残り時間:0:01:30"},
        {3, "保存", "保存 (進捗:25/100 ﾌｧｲﾙ(25%),経過時間:0:00:30,残り時間:0:01:30)"},
        {4, "", "進捗:25/100 ﾌｧｲﾙ(25%),経過時間:0:00:30,残り時間:0:04:30"},
        {5, "無視される", "25/100 (25%)"},
        {9, "そのまま", "そのまま"},
    };
    for (const Case& c : cases) {
        m_progress.SetDisplayMode(c.mode);
        m_progress.SetText(Utf8ToAnsi(c.text).c_str(), TRUE);
        // The suffix keeps the two pictures of one mode apart; without it both would get the same
        // name.
        std::string name = "text-progress-mode" + std::to_string(c.mode) + (c.text[0] ? "-text" : "");
        EXPECT_EQ(Shown(name), Utf8ToAnsi(c.shown)) << c.mode << " " << c.text;
    }
    EXPECT_EQ(std::string(m_progress.GetElapsedText()), "0:00:30");
    EXPECT_EQ(std::string(m_progress.GetRemainingText()), "0:01:30");

    // Hours are not cut to two digits.
    clock.Advance(400000ull * 1000 - 30 * 1000);
    // The clock is now 400000 s past StartTimer, which is 111:06:40. A quarter is done, so three
    // times as long remains: 1200000 s, or 333:20:00.
    m_progress.SetDisplayMode(3);
    m_progress.SetText("", TRUE);
    EXPECT_EQ(Shown("text-progress-long"),
              Utf8ToAnsi("進捗:25/100 ﾌｧｲﾙ(25%),経過時間:111:06:40,残り時間:333:20:00"));
    m_progress.StopTimer();
    EXPECT_TRUE(m_progress.GetElapsedText().IsEmpty());
}

// Counts the repaint timer's messages.
class CCountingProgress : public CTextProgressCtrl {
public:
    int m_timerMessages = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The id is compared too, so that WM_TIMER messages of other timers are not counted.
        if (message == WM_TIMER && wParam == m_timerId)
            ++m_timerMessages;
        return CTextProgressCtrl::WindowProc(message, wParam, lParam);
    }
};

TEST_F(TextProgressTest, TimerKeepsTheTimesGoing)
{
    SYSTEMTIME start = {2026, 5, 0, 10, 9, 0, 0, 0};
    winui::test::TestClock clock(start);
    CCountingProgress progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 30), &m_host, 2));
    progress.SetRange(0, 10);
    progress.SetDisplayMode(3);
    progress.StartTimer(500);
    EXPECT_EQ(progress.m_timerRunning, 1);
    progress.SetPos(5);
    clock.Advance(7000);
    winui::test::PumpAll();
    // Just a lower bound, as pending WM_TIMER messages can be merged into one.
    EXPECT_GE(progress.m_timerMessages, 1);
    progress.Invalidate();
    EXPECT_TRUE(Grab(progress.m_hWnd, GrabPath("text-progress-timer")));
    EXPECT_EQ(std::string(progress.GetDrawnText()), Utf8ToAnsi("進捗:5/10 ﾌｧｲﾙ(50%),経過時間:0:00:07,残り時間:0:00:07"));
    EXPECT_EQ(std::string(progress.GetElapsedText()), "0:00:07");
    EXPECT_EQ(std::string(progress.GetRemainingText()), "0:00:07");
    progress.StopTimer();
    // Taken after StopTimer, so that a higher count below would mean the timer is still running.
    const int messages = progress.m_timerMessages;
    clock.Advance(5000);
    winui::test::PumpAll();
    EXPECT_EQ(progress.m_timerMessages, messages);
    // This window belongs to a local object that TearDown does not know, so it is destroyed here
    // while the object is alive.
    progress.DestroyWindow();
}

TEST_F(TextProgressTest, WithoutTheTimerTimesAreZero)
{
    m_progress.SetRange(0, 100);
    m_progress.SetPos(50);
    m_progress.SetDisplayMode(2);
    // Without StartTimer the drawn text falls back to 0:00:00, while GetRemainingText stays empty.
    EXPECT_EQ(Shown("text-progress-no-timer"), Utf8ToAnsi("経過時間: 50%, 残り時間: 0:00:00"));
    EXPECT_TRUE(m_progress.GetRemainingText().IsEmpty());
}

TEST_F(TextProgressTest, PositionsOutsideTheRange)
{
    m_progress.SetRange(10, 20);
    m_progress.SetDisplayMode(1);
    m_progress.SetPos(25);
    // 25 lies 15 into a range of 10, so the width works out as 400 * 15 / 10 = 600 while the text
    // stops at 100%.
    EXPECT_EQ(Shown("text-progress-full"), "100%");
    EXPECT_EQ(m_progress.GetBarWidth(), 600); // past the 400 pixels: the bar is drawn full
    m_progress.SetPos(5);
    EXPECT_EQ(Shown("text-progress-empty"), "0%");

    // An empty range draws nothing and refuses positions.
    m_progress.SetRange(3, 3);
    EXPECT_EQ(m_progress.SetPos(1), -1);
    EXPECT_EQ(Shown("text-progress-empty-range"), "");

    CTextProgressCtrl unmade;
    // A control without a window takes no range and no position.
    EXPECT_EQ(unmade.SetRange(0, 5), 0);
    EXPECT_EQ(unmade.SetPos(1), -1);
}

TEST_F(TextProgressTest, OnlyWidthChangesRepaintOutsideCountMode)
{
    m_progress.SetRange(0, 1000); // 400 pixels: 2.5 positions a pixel
    m_progress.SetDisplayMode(1);
    // SetPos answers the previous position: the starting 0 here, 10 on the next call.
    EXPECT_EQ(m_progress.SetPos(10), 0);
    Shown("text-progress-width");
    int paints = m_progress.GetPaintCount();
    EXPECT_EQ(m_progress.SetPos(11), 10); // 4.4 pixels: still 4
    // A repaint queued by SetPos would be carried out here, so an unchanged count shows that none
    // was asked for.
    winui::test::PumpAll();
    EXPECT_EQ(m_progress.GetPaintCount(), paints);
    m_progress.SetPos(13); // 5.2 pixels
    winui::test::PumpAll();
    EXPECT_GT(m_progress.GetPaintCount(), paints);

    m_progress.SetDisplayMode(5);
    Shown("text-progress-counts");
    paints = m_progress.GetPaintCount();
    m_progress.SetPos(14); // same width, but the counts changed
    winui::test::PumpAll();
    EXPECT_GT(m_progress.GetPaintCount(), paints);
    EXPECT_EQ(std::string(m_progress.GetDrawnText()), "14/1000 (1%)");
}

// A bar that runs from 0 to 100 for each of many small files is painted at
// once only every so often; what changed in between is shown by the next
// paint of the queue.
TEST_F(TextProgressTest, QuickChangesArePaintedOnceInAWhile)
{
    SYSTEMTIME start = {2026, 5, 0, 10, 9, 0, 0, 0};
    winui::test::TestClock clock(start);
    m_progress.SetRange(0, 100);
    m_progress.SetDisplayMode(1);
    m_progress.SetPos(1);
    // Gets pending paints out of the way, so that the baseline below counts none of them.
    winui::test::PumpAll();
    const int paints = m_progress.GetPaintCount();
    for (int file = 0; file < 500; ++file) {
        m_progress.SetPos(0);
        m_progress.SetPos(100);
    }
    m_progress.SetPos(37);
    // The clock did not move during these 1001 calls, so at most one of them may paint at once.
    EXPECT_LE(m_progress.GetPaintCount(), paints + 1) << "painted at once for every change";
    winui::test::PumpAll();
    EXPECT_EQ(std::string(m_progress.GetDrawnText()), "37%") << "the last change is shown";

    // Once the time has passed, the next change is painted at once.
    clock.Advance(1000);
    const int before = m_progress.GetPaintCount();
    m_progress.SetPos(60);
    // Nothing was pumped in between, so the paint must have happened inside SetPos.
    EXPECT_EQ(m_progress.GetPaintCount(), before + 1);
    EXPECT_EQ(std::string(m_progress.GetDrawnText()), "60%");
}

TEST_F(TextProgressTest, StepsOffsetsAndSteps)
{
    m_progress.SetRange(0, 100);
    // SetStep answers the previous step, which is 1 for a new control.
    EXPECT_EQ(m_progress.SetStep(10), 1);
    m_progress.StepIt();
    m_progress.StepIt();
    EXPECT_EQ(m_progress.GetPos(), 20);
    m_progress.OffsetPos(-5);
    EXPECT_EQ(m_progress.GetPos(), 15);
    int lower = -1, upper = -1;
    m_progress.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
}

TEST_F(TextProgressTest, DoubleClickAsksWhetherToStop)
{
    int cancel = 0;
    m_progress.SetCancelFlag(&cancel);
    m_progress.SetCancelQuestion(Utf8ToAnsi("保存を中止しますか？").c_str());
    // The answers are used up in order: No goes to the double click, Yes to the direct AskCancel
    // call.
    prompt.Answer(IDNO);
    prompt.Answer(IDYES);
    PostMessage(m_progress.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    winui::test::PumpAll();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text, Utf8ToAnsi("保存を中止しますか？"));
    // The low four bits of a message box style hold the button set; masking leaves icon and other
    // bits out of the comparison.
    EXPECT_EQ(prompt.Shown()[0].style & 0xF, (UINT)MB_YESNO);
    EXPECT_EQ(cancel, 0); // No: go on
    EXPECT_EQ(m_progress.AskCancel(), 1);
    EXPECT_EQ(cancel, 1);

    // Without a flag nothing is asked.
    m_progress.SetCancelFlag(nullptr);
    prompt.Clear();
    EXPECT_EQ(m_progress.AskCancel(), 1);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(TextProgressTest, WindowTextAndFreezing)
{
    m_progress.SetWindowText("abc");
    EXPECT_EQ(std::string(m_progress.m_text), "abc");
    // Room for two characters and the terminator, so the text is cut to "ab" and the answer is 2.
    char small[3];
    EXPECT_EQ(::GetWindowText(m_progress.m_hWnd, small, (int)sizeof small), 2);
    EXPECT_STREQ(small, "ab");

    m_progress.FreezeText(TRUE);
    // While the text is frozen, setting it by id gives an empty string; after FreezeText(FALSE)
    // the same id yields its resource text.
    EXPECT_TRUE(m_progress.SetTextById(61435).IsEmpty());
    m_progress.SetText("def", TRUE); // stored, the window text is left alone
    char text[16];
    ::GetWindowText(m_progress.m_hWnd, text, (int)sizeof text);
    EXPECT_STREQ(text, "def"); // the control answers with its own text
    m_progress.FreezeText(FALSE);
    EXPECT_EQ(std::string(m_progress.SetTextById(61435)), Utf8ToAnsi("経過時間: %d%%, 残り時間: %s"));
}

} // namespace
