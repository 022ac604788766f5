// The animation control plays the frames of a strip resource on the queue's
// clock: one frame per 100 ms, round and round or a number of times, and
// tells its parent when it starts and stops.
#include "platform/winui/Animate.h"

#include "platform/winui/CommCtrl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <vector>

using winui::test::PumpAll;

namespace {

// Notice codes in order of arrival. The tests share this global, so SetUp clears it before the
// window exists.
std::vector<WORD> g_notices;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // 1001 is the id Make gives the control; the low word of wParam carries it and the high word
    // the notice code.
    if (message == WM_COMMAND && LOWORD(wParam) == 1001)
        g_notices.push_back(HIWORD(wParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class AnimateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        RegisterProgramResources();
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "AnimateTestParent";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_notices.clear();
        m_parent = CreateWindowEx(0, "AnimateTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 120,
                                  nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        // Messages left over from the destruction are handled before the window objects are freed.
        PumpAll();
        winui::FreeDestroyedWindows();
    }
    HWND Make(DWORD style)
    {
        return CreateWindowEx(0, ANIMATE_CLASS, "", WS_CHILD | WS_VISIBLE | style, 10, 10, 60, 60, m_parent,
                              (HMENU)1001, nullptr, nullptr);
    }
    static winui::AnimationState State(HWND control)
    {
        winui::AnimationState st;
        EXPECT_TRUE(winui::GetAnimationState(control, st));
        return st;
    }
    // The frames shown after each of count steps of the clock.
    std::vector<int> Steps(winui::test::TestClock& clock, HWND control, int count)
    {
        std::vector<int> frames;
        for (int i = 0; i < count; ++i) {
            // The clock moves one frame time and the pump then delivers the tick, so each entry
            // follows one tick.
            clock.Advance(winui::kAnimationFrameMs);
            PumpAll();
            frames.push_back(State(control).frame);
        }
        return frames;
    }
    HWND m_parent = nullptr;
};

// The third field is the weekday and the fourth the day: Monday the 28th, four o'clock.
const SYSTEMTIME kStart{2026, 12, 1, 28, 4, 0, 0, 0};

TEST_F(AnimateTest, AutoplayRepeatsTheStripWithoutEnd)
{
    winui::test::TestClock clock(kStart);
    HWND control = Make(ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(State(control).frames, 0);
    ASSERT_TRUE(SendMessage(control, ACM_OPEN, 0, (LPARAM)MAKEINTRESOURCE(248)));
    winui::AnimationState st = State(control);
    EXPECT_EQ(st.frames, 8);
    EXPECT_EQ(st.frame, 0);
    EXPECT_TRUE(st.playing);
    // No pump has run yet, so the start notice has to come during ACM_OPEN.
    EXPECT_EQ(g_notices, std::vector<WORD>{ACN_START});
    // Nothing moves without the clock.
    PumpAll();
    EXPECT_EQ(State(control).frame, 0);
    // Seven ticks reach frame 7, the eighth wraps to 0 and the last two show 1 and 2.
    EXPECT_EQ(Steps(clock, control, 10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
    EXPECT_TRUE(winui::test::Grab(control, winui::test::GrabPath("animate-frame-2")));
    EXPECT_TRUE(SendMessage(control, ACM_ISPLAYING, 0, 0));
    SendMessage(control, ACM_STOP, 0, 0);
    EXPECT_EQ(Steps(clock, control, 2), (std::vector<int>{2, 2})) << "stopped where it was";
    EXPECT_EQ(g_notices, (std::vector<WORD>{ACN_START, ACN_STOP}));
}

TEST_F(AnimateTest, PlaysARangeTheGivenTimesAndRefusesWhatIsNoStrip)
{
    winui::test::TestClock clock(kStart);
    HWND control = Make(ACS_CENTER);
    ASSERT_TRUE(SendMessage(control, ACM_OPEN, 0, (LPARAM)MAKEINTRESOURCE(248)));
    EXPECT_FALSE(State(control).playing) << "no autoplay";
    // Two rounds over frames 5 to 6: the count is wParam, the first frame the low word, the last
    // the high word.
    ASSERT_TRUE(SendMessage(control, ACM_PLAY, 2, MAKELONG(5, 6)));
    EXPECT_EQ(State(control).frame, 5);
    // Frame 5 is up already, so three ticks finish 5, 6, 5, 6; the last two ticks change nothing.
    EXPECT_EQ(Steps(clock, control, 5), (std::vector<int>{6, 5, 6, 6, 6}));
    EXPECT_FALSE(State(control).playing);
    EXPECT_EQ(g_notices, (std::vector<WORD>{ACN_START, ACN_STOP}));

    // A resource that is no bitmap, and a closed control, do not play.
    EXPECT_FALSE(SendMessage(control, ACM_OPEN, 0, (LPARAM)MAKEINTRESOURCE(59999)));
    // The failed open also leaves the control without the earlier strip of 8 frames.
    EXPECT_EQ(State(control).frames, 0);
    // -1 asks for endless play and 0xFFFF for the last frame; without a clip even that is refused.
    EXPECT_FALSE(SendMessage(control, ACM_PLAY, (WPARAM)-1, MAKELONG(0, 0xFFFF)));
}

} // namespace
