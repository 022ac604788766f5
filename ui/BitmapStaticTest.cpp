#include "ui/BitmapStatic.h"
#include "ui/DialogIcon.h"
#include "ui/StaticBitmapButton.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class CCommandParent : public CDialog {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back({(int)wParam, (long)lParam});
        return TRUE;
    }
    std::vector<std::pair<int, long>> commands;
};

// The colour at (x, y) of the window as it paints now.
QRgb PixelOf(HWND hwnd, const std::string& name, int x, int y)
{
    const std::string path = winui::test::GrabPath(name);
    if (!winui::test::Grab(hwnd, path))
        return 0;
    QImage image(QString::fromStdString(path));
    return image.isNull() ? 0 : image.pixel(x, y) & 0xFFFFFF;
}

class BitmapControls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.Create(IDD_WIZARD_FRAME, nullptr));
        m_parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        FinishWindowTest();
    }
    CCommandParent m_parent;
};

TEST_F(BitmapControls, AnimationStepsThroughItsFramesAndWraps)
{
    CBitmapStatic animation;
    ASSERT_TRUE(animation.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{10, 10, 70, 70}, &m_parent, 2058));
    const UINT ids[] = {762, 763, 764};
    ASSERT_TRUE(animation.LoadFrames(3, ids));
    EXPECT_EQ(animation.m_frameCount, 3);
    std::vector<HBITMAP> shown{animation.GetBitmap()};
    // Where the first frame's magnifying glass stands; the next has moved it on.
    QRgb first = PixelOf(animation.m_hWnd, "animation_frame_0", 44, 22);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(animation.NextFrame());
        shown.push_back(animation.GetBitmap());
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown[i], (HBITMAP)animation.m_frames[i % 3].GetSafeHandle()) << i;
    // The frames are different pictures, and the control shows them.
    QRgb second = (animation.NextFrame(), PixelOf(animation.m_hWnd, "animation_frame_1", 44, 22));
    EXPECT_NE(first, second);

    EXPECT_TRUE(animation.FreeFrames());
    EXPECT_EQ(animation.m_frameCount, 0);
    EXPECT_EQ(animation.GetBitmap(), nullptr);
    EXPECT_FALSE(animation.NextFrame());
}

TEST_F(BitmapControls, AnimationStopsAtAMissingFrameAndKeepsWhatLoaded)
{
    CBitmapStatic animation;
    ASSERT_TRUE(animation.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{10, 10, 70, 70}, &m_parent, 2058));
    const UINT ids[] = {765, 9999, 767};
    EXPECT_FALSE(animation.LoadFrames(3, ids));
    EXPECT_EQ(animation.m_frameCount, 1);
    EXPECT_EQ(animation.GetBitmap(), nullptr); // nothing shown yet
    EXPECT_TRUE(animation.NextFrame());
    HBITMAP only = animation.GetBitmap();
    EXPECT_NE(only, nullptr);
    EXPECT_TRUE(animation.NextFrame());
    EXPECT_EQ(animation.GetBitmap(), only);

    EXPECT_FALSE(animation.LoadFrames(0, ids));
    EXPECT_FALSE(animation.NextFrame());
}

TEST_F(BitmapControls, StaticButtonPressesAndClicks)
{
    CStaticBitmapButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, RECT{20, 20, 40, 40}, &m_parent, 1894));
    EXPECT_FALSE(button.SetBitmapIds(IDB_NEW_FOLDER_U, 9999));
    ASSERT_TRUE(button.SetBitmapIds(IDB_NEW_FOLDER_U, IDB_NEW_FOLDER_D));
    button.SizeToBitmap();
    RECT r{};
    button.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 18);
    EXPECT_EQ(r.bottom - r.top, 18);
    HWND h = button.m_hWnd;

    // The raised face's light top edge turns dark when pressed.
    const QRgb up = PixelOf(h, "static_button_up", 9, 0);
    winui::test::MouseDown(h, 9, 9);
    winui::test::PumpAll();
    EXPECT_EQ(button.m_pressed, 1);
    EXPECT_EQ(::GetCapture(), h);
    const QRgb down = PixelOf(h, "static_button_down", 9, 0);
    EXPECT_NE(up, down);

    // Dragged outside and released there: nothing is sent.
    winui::test::MouseMove(h, 300, 9);
    winui::test::PumpAll();
    EXPECT_EQ(button.m_pressed, 0);
    winui::test::MouseUp(h, 300, 9);
    winui::test::PumpAll();
    EXPECT_TRUE(m_parent.commands.empty());
    EXPECT_EQ(::GetCapture(), nullptr);

    winui::test::Click(h, 9, 9);
    winui::test::PumpAll();
    ASSERT_EQ(m_parent.commands.size(), 1u);
    EXPECT_EQ(m_parent.commands[0], std::make_pair(1894, 0L));
    EXPECT_EQ(button.m_pressed, 0);

    button.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(button.m_pressed, 1);
    button.SendMessage(WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(button.m_pressed, 0);

    button.SetToolTipText(1, "新規ﾌｫﾙﾀﾞ作成");
    ASSERT_TRUE(button.m_toolTip.GetSafeHwnd());
    EXPECT_EQ(button.m_toolTip.GetToolCount(), 1);
}

TEST(DialogIcon, MinimisedIconIsCentred)
{
    RegisterProgramResources();
    winui::test::EnsureApplication();
    HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_APPLICATION_ICON));
    ASSERT_NE(icon, nullptr);
    winui::IconInfo info;
    ASSERT_TRUE(winui::GetIconDetails(icon, info));
    ASSERT_EQ(info.width, 32);
    POINT at = CentredIconPosition(RECT{0, 0, 100, 61}, icon);
    EXPECT_EQ(at.x, 34); // (100 - 32 + 1) / 2
    EXPECT_EQ(at.y, 15); // (61 - 32 + 1) / 2
}

} // namespace
