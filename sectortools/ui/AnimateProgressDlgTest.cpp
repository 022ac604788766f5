// The wait window: its text, the animation playing round on the clock, the
// bar hidden by its users, and everything gone with the object.
#include "sectortools/ui/AnimateProgressDlg.h"

#include "platform/winui/Animate.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AnimateProgressDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
};

TEST_F(AnimateProgressDlgTest, PlaysWhileShownAndHidesItsBar)
{
    winui::test::TestClock clock(SYSTEMTIME{2026, 12, 1, 28, 4, 0, 0, 0});
    auto* dialog = new CAnimateProgressDlg(nullptr);
    ASSERT_TRUE(dialog->Create(51380));
    dialog->ShowWindow(SW_SHOW);
    winui::test::PumpAll();

    char text[256] = {};
    ::GetDlgItemText(dialog->m_hWnd, IDC_ANIMATE_TEXT, text, sizeof text);
    CString expected;
    expected.LoadString(51380);
    EXPECT_STREQ(text, (const char*)expected);

    // The animation fills the placeholder and steps a frame per tick, round.
    HWND place = ::GetDlgItem(dialog->m_hWnd, IDC_ANIMATE_PLACE);
    ASSERT_NE(dialog->m_animation.m_hWnd, nullptr);
    EXPECT_EQ(::GetParent(dialog->m_animation.m_hWnd), place);
    CRect placeRect, animationRect;
    ::GetClientRect(place, &placeRect);
    ::GetClientRect(dialog->m_animation.m_hWnd, &animationRect);
    EXPECT_EQ(animationRect.Width(), placeRect.Width());
    EXPECT_EQ(animationRect.Height(), placeRect.Height());
    EXPECT_EQ(::GetDlgCtrlID(dialog->m_animation.m_hWnd), IDC_ANIMATE_CONTROL);
    winui::AnimationState st;
    ASSERT_TRUE(winui::GetAnimationState(dialog->m_animation.m_hWnd, st));
    ASSERT_GT(st.frames, 1);
    EXPECT_TRUE(st.playing);
    std::string frames;
    for (int i = 0; i <= st.frames; ++i) {
        winui::GetAnimationState(dialog->m_animation.m_hWnd, st);
        frames += std::to_string(st.frame);
        clock.Advance(winui::kAnimationFrameMs);
        winui::test::PumpAll();
    }
    EXPECT_EQ(frames, "012345670");

    HWND bar = ::GetDlgItem(dialog->m_hWnd, IDC_ANIMATE_BAR);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(::IsWindowVisible(bar));
    EXPECT_TRUE(dialog->HideProgressBar());
    EXPECT_FALSE(::IsWindowVisible(bar));
    winui::test::PumpAll();
    EXPECT_TRUE(winui::test::Grab(dialog->m_hWnd, winui::test::GrabPath("animate-progress-247")));

    HWND window = dialog->m_hWnd;
    delete dialog;
    EXPECT_FALSE(::IsWindow(window));
}

} // namespace
