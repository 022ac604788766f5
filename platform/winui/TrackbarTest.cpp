// The trackbar keeps its range and position, and tells its parent every move
// by the user (mouse and keys) as WM_HSCROLL with its own handle; a position
// set by the program is not told.
#include "platform/winui/CommCtrl.h"

#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <vector>

using winui::test::MouseDown;
using winui::test::MouseMove;
using winui::test::MouseUp;
using winui::test::PumpAll;

namespace {

struct Scroll {
    UINT message;
    UINT code;
    int pos;
    HWND from;
};

std::vector<Scroll> g_scrolls;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        g_scrolls.push_back({message, LOWORD(wParam), (short)HIWORD(wParam), (HWND)lParam});
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class TrackbarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "TrackbarTestParent";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_scrolls.clear();
        m_parent = CreateWindowEx(0, "TrackbarTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 120,
                                  nullptr, nullptr, nullptr, nullptr);
        m_bar = CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, 10, 10, 220, 30, m_parent,
                               (HMENU)1025, nullptr, nullptr);
        ASSERT_NE(m_bar, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        PumpAll();
        winui::FreeDestroyedWindows();
    }
    int Pos() const { return (int)SendMessage(m_bar, TBM_GETPOS, 0, 0); }

    HWND m_parent = nullptr;
    HWND m_bar = nullptr;
};

TEST_F(TrackbarTest, RangeAndPositionAreKeptAndClampedWithoutTellingTheParent)
{
    SendMessage(m_bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessage(m_bar, TBM_SETTICFREQ, 10, 0);
    EXPECT_EQ(SendMessage(m_bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessage(m_bar, TBM_GETRANGEMAX, 0, 0), 100);
    struct Case {
        int set, got;
    };
    for (const Case& c : {Case{50, 50}, Case{100, 100}, Case{250, 100}, Case{-4, 0}, Case{0, 0}}) {
        SendMessage(m_bar, TBM_SETPOS, TRUE, c.set);
        EXPECT_EQ(Pos(), c.got) << c.set;
    }
    // A narrower range pulls the position into it.
    SendMessage(m_bar, TBM_SETPOS, TRUE, 90);
    SendMessage(m_bar, TBM_SETRANGEMAX, TRUE, 40);
    EXPECT_EQ(Pos(), 40);
    PumpAll();
    EXPECT_TRUE(g_scrolls.empty());
    EXPECT_TRUE(winui::test::Grab(m_bar, winui::test::GrabPath("trackbar")));
}

TEST_F(TrackbarTest, KeysAndMouseMoveTheThumbAndTellTheParent)
{
    SendMessage(m_bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessage(m_bar, TBM_SETPOS, TRUE, 50);
    SetFocus(m_bar);
    struct Case {
        int vk;
        UINT code;
        int pos;
    };
    const Case keys[] = {
        {VK_RIGHT, TB_LINEDOWN, 51}, {VK_LEFT, TB_LINEUP, 50}, {VK_NEXT, TB_PAGEDOWN, 70},
        {VK_PRIOR, TB_PAGEUP, 50},   {VK_END, TB_BOTTOM, 100}, {VK_HOME, TB_TOP, 0},
    };
    for (const Case& c : keys) {
        g_scrolls.clear();
        // Sent as messages: the synthetic keys have no Page Up or Page Down.
        SendMessage(m_bar, WM_KEYDOWN, c.vk, 0);
        SendMessage(m_bar, WM_KEYUP, c.vk, 0);
        EXPECT_EQ(Pos(), c.pos) << c.vk;
        ASSERT_EQ(g_scrolls.size(), 2u) << c.vk;
        EXPECT_EQ(g_scrolls[0].message, (UINT)WM_HSCROLL);
        EXPECT_EQ(g_scrolls[0].code, c.code);
        EXPECT_EQ(g_scrolls[0].from, m_bar) << "the parent is handed the control";
        EXPECT_EQ(g_scrolls[1].code, (UINT)TB_ENDTRACK);
    }

    // Dragging the thumb from 0 to the far end: tracking, then the final position.
    g_scrolls.clear();
    RECT r;
    GetClientRect(m_bar, &r);
    MouseDown(m_bar, 8, 10);
    MouseMove(m_bar, r.right - 2, 10);
    MouseUp(m_bar, r.right - 2, 10);
    PumpAll();
    EXPECT_EQ(Pos(), 100);
    ASSERT_GE(g_scrolls.size(), 3u);
    EXPECT_EQ(g_scrolls.front().code, (UINT)TB_THUMBTRACK);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].code, (UINT)TB_THUMBPOSITION);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].pos, 100);
    EXPECT_EQ(g_scrolls.back().code, (UINT)TB_ENDTRACK);

    // A click on the channel before the thumb pages toward it.
    g_scrolls.clear();
    MouseDown(m_bar, 20, 10);
    MouseUp(m_bar, 20, 10);
    PumpAll();
    EXPECT_EQ(Pos(), 80);
    ASSERT_FALSE(g_scrolls.empty());
    EXPECT_EQ(g_scrolls.front().code, (UINT)TB_PAGEUP);
}

} // namespace
