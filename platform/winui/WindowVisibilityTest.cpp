/*
 * Checks that showing a parent reveals the child created with WS_VISIBLE and leaves the other
 * hidden until it is shown itself.
 */
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinUser.h"
#include "platform/winui/WindowImpl.h"
#include "platform/winui/test/TestHooks.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowVisibility, ChildWithoutVisibleStyleStaysHiddenWhenItsParentShows)
{
    winui::test::EnsureApplication();
    HWND parent = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND hidden = CreateWindowEx(0, "BUTTON", "h", WS_CHILD, 5, 5, 50, 20, parent, (HMENU)1, nullptr, nullptr);
    HWND shown = CreateWindowEx(0, "BUTTON", "s", WS_CHILD | WS_VISIBLE, 60, 5, 50, 20, parent, (HMENU)2, nullptr,
                                nullptr);
    ASSERT_TRUE(parent && hidden && shown);
    ShowWindow(parent, SW_SHOW);
    winui::test::PumpAll();
    // Qt shows child widgets along with their parent unless they were hidden explicitly, so the
    // widget's own state is checked besides IsWindowVisible.
    EXPECT_FALSE(winui::Live(hidden)->widget->isVisible());
    EXPECT_TRUE(winui::Live(shown)->widget->isVisible());
    EXPECT_FALSE(IsWindowVisible(hidden));
    ShowWindow(hidden, SW_SHOW);
    EXPECT_TRUE(winui::Live(hidden)->widget->isVisible());
    // Destroying the parent takes both buttons with it.
    DestroyWindow(parent);
    winui::test::PumpAll();
    winui::FreeDestroyedWindows();
}

} // namespace
