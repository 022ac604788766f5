// Window classes of the framework, mouse activation and the wheel's way up
// the parent chain, through the framework's message maps.
#include "platform/afx/ui/Wnd.h"

#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CCountingWnd : public CWnd {
public:
    int activations = 0;
    HWND activationTop = nullptr;
    int wheels = 0;
    short lastDelta = 0;
    int vscrolls = 0;
    UINT lastCode = 0;

protected:
    afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message)
    {
        ++activations;
        activationTop = top ? top->m_hWnd : nullptr;
        EXPECT_EQ(hit, (UINT)HTCLIENT);
        EXPECT_EQ(message, (UINT)WM_LBUTTONDOWN);
        return CWnd::OnMouseActivate(top, hit, message);
    }
    afx_msg BOOL OnMouseWheel(UINT, short delta, CPoint)
    {
        ++wheels;
        lastDelta = delta;
        return TRUE;
    }
    afx_msg void OnVScroll(UINT code, UINT, CWnd*)
    {
        ++vscrolls;
        lastCode = code;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingWnd, CWnd)
    ON_WM_MOUSEACTIVATE()
    ON_WM_MOUSEWHEEL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

class WndInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
};

TEST_F(WndInput, RegisteredClassesAreKeptByTheirAttributes)
{
    LPCSTR a = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    LPCSTR b = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    LPCSTR c = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "one registration per set of attributes";
    ASSERT_NE(c, nullptr);
    EXPECT_STRNE(a, c);
    WNDCLASS info{};
    ASSERT_TRUE(::GetClassInfo(nullptr, c, &info));
    EXPECT_EQ(info.style, (UINT)(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
    CCountingWnd window;
    ASSERT_TRUE(window.CreateEx(0, c, "classed", WS_OVERLAPPED, CRect(0, 0, 100, 80), nullptr, 0));
    char name[96] = {};
    ::GetClassName(window.m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, c);
    window.DestroyWindow();
}

TEST_F(WndInput, APressInAnInactiveWindowAsksForActivationAndTheWheelClimbsToTheParent)
{
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, (HBRUSH)(COLOR_WINDOW + 1));
    CCountingWnd top, other, child;
    CWnd plain;
    ASSERT_TRUE(top.CreateEx(0, cls, "top", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(other.CreateEx(0, cls, "other", WS_OVERLAPPED | WS_VISIBLE, CRect(400, 0, 600, 200), nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, cls, "child", WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(10, 10, 200, 150), &top, 5));
    ASSERT_TRUE(plain.CreateEx(0, cls, "plain", WS_CHILD | WS_VISIBLE, CRect(5, 5, 50, 50), &child, 6));
    winui::test::PumpAll();
    ::SetActiveWindow(other.m_hWnd);
    winui::test::Click(child.m_hWnd, 100, 100);
    winui::test::PumpAll();
    EXPECT_GE(child.activations, 1);
    EXPECT_EQ(child.activationTop, top.m_hWnd);
    // A child passes the question to its parent first.
    EXPECT_EQ(top.activations, child.activations);

    // A turn the window does not take goes to its parent, and on up.
    ::SendMessage(plain.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), 0);
    EXPECT_EQ(child.wheels, 1);
    EXPECT_EQ(child.lastDelta, -120);
    EXPECT_EQ(top.wheels, 0) << "taken by the child";
    // Scroll codes reach the handler whole.
    ::SendMessage(child.m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 0);
    EXPECT_EQ(child.vscrolls, 1);
    EXPECT_EQ(child.lastCode, (UINT)SB_THUMBTRACK);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 500, 50, 0, 0};
    child.SetScrollInfo(SB_VERT, &info);
    SCROLLINFO back{};
    back.cbSize = sizeof back;
    ASSERT_TRUE(child.GetScrollInfo(SB_VERT, &back));
    EXPECT_EQ(back.nMax, 500);
    EXPECT_EQ(back.nPage, 50u);
    top.DestroyWindow();
    other.DestroyWindow();
}

} // namespace
