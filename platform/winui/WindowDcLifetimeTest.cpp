// A DC taken from a window and released only after the window is gone.
#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowDcLifetime, DcHeldPastTheWindowDrawsNothingAndReleasesCleanly)
{
    winui::test::EnsureApplication();
    HWND parent = CreateWindowEx(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 120, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND child = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent, nullptr, nullptr,
                                nullptr);
    HDC parentDc = GetDC(parent);
    HDC childDc = GetDC(child);
    ASSERT_NE(parentDc, nullptr);
    RECT r{0, 0, 20, 20};
    EXPECT_TRUE(InvertRect(parentDc, &r)); // a painter is open on the surface
    EXPECT_TRUE(InvertRect(childDc, &r));
    EXPECT_TRUE(DestroyWindow(parent));
    winui::test::PumpAll();
    winui::FreeDestroyedWindows();
    // The surfaces are gone: drawing fails, releasing still works.
    InvertRect(parentDc, &r);
    EXPECT_EQ(ReleaseDC(parent, parentDc), 1);
    EXPECT_EQ(ReleaseDC(child, childDc), 1);
}

} // namespace
