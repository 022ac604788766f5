/*
 * Drives the status bar control purely through window messages, as a program would. The fixture
 * registers the classes once, then gives each test a visible parent with a bar created at size
 * zero, so any size the bar has comes from its own alignment. The test follows one bar from its
 * initial text through splitting into parts, and ends with a grab of the window.
 */
#include "platform/winui/MenuDefs.h"

#include "platform/winui/TreeViewDefs.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StatusBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        ASSERT_TRUE(RegisterTreeViewAndBarClasses());
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "StatusParent";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        m_parent = CreateWindowEx(0, "StatusParent", "p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 120, nullptr,
                                  nullptr, nullptr, nullptr);
        m_bar = CreateWindowEx(0, STATUSCLASSNAME, "Ready", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, m_parent,
                               (HMENU)(UINT_PTR)0xE801, nullptr, nullptr);
        ASSERT_TRUE(m_bar);
    }
    void TearDown() override
    {
        // Destroying the parent takes the child bar with it; the pump then clears the messages
        // left over.
        DestroyWindow(m_parent);
        winui::test::PumpAll();
    }
    HWND m_parent = nullptr;
    HWND m_bar = nullptr;
};

TEST_F(StatusBarTest, PartsTextsAndPlaceAtTheBottom)
{
    RECT parent, bar;
    GetClientRect(m_parent, &parent);
    GetWindowRect(m_bar, &bar);
    POINT tl{bar.left, bar.top};
    ScreenToClient(m_parent, &tl);
    // The bar's top plus its height must meet the bottom of the parent's client area, hence the
    // conversion from screen coordinates.
    EXPECT_EQ(tl.y + (bar.bottom - bar.top), parent.bottom);
    EXPECT_EQ(bar.right - bar.left, parent.right);

    char buf[64] = {};
    LRESULT r = SendMessage(m_bar, SB_GETTEXT, 0, (LPARAM)buf);
    EXPECT_STREQ(buf, "Ready");
    EXPECT_EQ(LOWORD(r), 5);

    int edges[3] = {100, 200, -1};
    EXPECT_TRUE(SendMessage(m_bar, SB_SETPARTS, 3, (LPARAM)edges));
    EXPECT_FALSE(SendMessage(m_bar, SB_SETPARTS, 0, (LPARAM)edges));
    EXPECT_FALSE(SendMessage(m_bar, SB_SETPARTS, SB_MAX_PARTS + 1, (LPARAM)edges));
    int back[3] = {};
    EXPECT_EQ(SendMessage(m_bar, SB_GETPARTS, 3, (LPARAM)back), 3);
    EXPECT_EQ(back[1], 200);
    EXPECT_TRUE(SendMessage(m_bar, SB_SETTEXT, 1 | SBT_POPOUT, (LPARAM)"second"));
    EXPECT_TRUE(SendMessage(m_bar, SB_SETTEXT, 2, (LPARAM)"\tcentre\tright"));
    // Three parts are numbered 0 to 2, so 3 is refused.
    EXPECT_FALSE(SendMessage(m_bar, SB_SETTEXT, 3, (LPARAM)"no such part"));
    r = SendMessage(m_bar, SB_GETTEXTLENGTH, 1, 0);
    EXPECT_EQ(LOWORD(r), 6);
    EXPECT_EQ(HIWORD(r), SBT_POPOUT);
    RECT part{};
    EXPECT_TRUE(SendMessage(m_bar, SB_GETRECT, 2, (LPARAM)&part));
    // The second part ends at 200 and the gap is 2.
    EXPECT_EQ(part.left, 202);
    EXPECT_EQ(part.right, parent.right);
    EXPECT_TRUE(winui::test::Grab(m_parent, winui::test::GrabPath("StatusBarTest_Parts")));
}

} // namespace
