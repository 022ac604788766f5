#include "ui/SplitterBars.h"

#include "platform/afx/ui/Controls.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

#ifndef WM_SIZING
#define WM_SIZING 0x0214
#endif

// A dialog laid out like the e-mail screen: folder tree 2022 | x-bar 2034 |
// message list 1060 above y-bar 2035 above preview 2023.
class CMailLikeDialog : public CDialog {
public:
    CMailLikeDialog() : CDialog(IDD_WIZARD_FRAME) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SPLITTER_MOVED)
            moves.push_back({(int)(LONG_PTR)wParam, (int)lParam});
        return CDialog::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<int, int>> moves;
};

struct Layout {
    int id;
    RECT rect;
};
const Layout kControls[] = {
    {2022, {10, 10, 110, 290}}, {2034, {112, 10, 116, 290}}, {1060, {118, 10, 390, 150}},
    {2035, {118, 152, 390, 156}}, {2023, {118, 158, 390, 290}},
};

class SplitterBars : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.Create(IDD_WIZARD_FRAME, nullptr));
        m_dialog.MoveWindow(0, 0, 460, 360);
        m_dialog.ShowWindow(SW_SHOW);
        // Plain statics as a dialog template would make them.
        for (const Layout& c : kControls)
            ASSERT_NE(::CreateWindowEx(0, "STATIC", c.id == 2034 || c.id == 2035 ? "" : "pane",
                                       WS_CHILD | WS_VISIBLE | WS_BORDER, c.rect.left, c.rect.top,
                                       c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, m_dialog.m_hWnd,
                                       (HMENU)(INT_PTR)c.id, nullptr, nullptr),
                      nullptr);
        ASSERT_TRUE(m_x.Attach(&m_dialog, 2034));
        ASSERT_TRUE(m_y.Attach(&m_dialog, 2035));
        EXPECT_EQ(m_x.m_minFirst, 10);
        EXPECT_TRUE(m_x.GetStyle() & SS_NOTIFY);
        m_x.SetMinimums(0, 60);
        m_y.SetMinimums(0, 60);
        m_x.AddFirstPane(2022);
        for (UINT id : {1060u, 2023u, 2035u})
            m_x.AddSecondPane(id);
        m_y.AddFirstPane(1060);
        m_y.AddSecondPane(2023);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        m_x.Detach();
        m_y.Detach();
        m_dialog.DestroyWindow();
        FinishWindowTest();
    }
    RECT Rect(int id) const
    {
        RECT r{};
        HWND control = ::GetDlgItem(m_dialog.m_hWnd, id);
        ::GetWindowRect(control, &r);
        ::ScreenToClient(m_dialog.m_hWnd, (POINT*)&r.left);
        ::ScreenToClient(m_dialog.m_hWnd, (POINT*)&r.right);
        return r;
    }
    CMailLikeDialog m_dialog;
    CXSplitterBar m_x;
    CYSplitterBar m_y;
};

TEST_F(SplitterBars, DragStopsAtTheLimitsAndTellsTheParent)
{
    // Far to the left: the tree's left edge (minimum 0) stops the bar.
    winui::test::MouseDown(m_x.m_hWnd, 2, 100);
    winui::test::MouseMove(m_x.m_hWnd, 2 - 300, 100);
    winui::test::MouseUp(m_x.m_hWnd, 2 - 300, 100);
    winui::test::PumpAll();
    ASSERT_EQ(m_dialog.moves.size(), 1u);
    EXPECT_EQ(m_dialog.moves[0], std::make_pair(10 - 112, 2034));
    EXPECT_EQ(Rect(2034).left, 10);
    EXPECT_EQ(Rect(2022).right, 10); // minimum 0: the tree has no width left
    EXPECT_EQ(Rect(1060).left, 15);
    EXPECT_EQ(Rect(2023).left, 15);
    EXPECT_EQ(Rect(2035).left, 15);
    EXPECT_EQ(::GetCapture(), nullptr);

    // Far to the right: 60 pixels stay in the panes on the right.
    m_dialog.moves.clear();
    winui::test::MouseDown(m_x.m_hWnd, 1, 100);
    winui::test::MouseMove(m_x.m_hWnd, 1 + 900, 100);
    winui::test::MouseUp(m_x.m_hWnd, 1 + 900, 100);
    winui::test::PumpAll();
    ASSERT_EQ(m_dialog.moves.size(), 1u);
    EXPECT_EQ(Rect(2034).right, 390 - 60);
    EXPECT_EQ(m_dialog.moves[0].first, 390 - 60 - 4 - 10);
    EXPECT_EQ(Rect(1060).left, 390 - 60 + 1);
    EXPECT_TRUE(winui::test::Grab(m_dialog.m_hWnd, winui::test::GrabPath("SplitterBars_XRight")));

    // The y-bar: down to 60 above the preview's bottom.
    m_dialog.moves.clear();
    winui::test::MouseDown(m_y.m_hWnd, 50, 2);
    winui::test::MouseMove(m_y.m_hWnd, 50, 2 + 500);
    winui::test::MouseUp(m_y.m_hWnd, 50, 2 + 500);
    winui::test::PumpAll();
    ASSERT_EQ(m_dialog.moves.size(), 1u);
    EXPECT_EQ(m_dialog.moves[0], std::make_pair(290 - 60 - 4 - 152, 2035));
    EXPECT_EQ(Rect(1060).bottom, 290 - 60 - 4 - 1);
    EXPECT_EQ(Rect(2023).top, 290 - 60 + 1);
    EXPECT_TRUE(winui::test::Grab(m_dialog.m_hWnd, winui::test::GrabPath("SplitterBars_YDown")));
}

TEST_F(SplitterBars, PressWithoutMoveSendsNothingEscapeAndRightButtonApply)
{
    const RECT list = Rect(1060);
    winui::test::MouseDown(m_x.m_hWnd, 2, 50);
    winui::test::MouseUp(m_x.m_hWnd, 2, 50);
    winui::test::PumpAll();
    EXPECT_TRUE(m_dialog.moves.empty());
    EXPECT_EQ(Rect(1060).left, list.left);
    EXPECT_EQ(Rect(2034).left, 112);

    // Escape after a move ends the drag at the last position.
    winui::test::MouseDown(m_x.m_hWnd, 2, 50);
    winui::test::MouseMove(m_x.m_hWnd, 2 + 30, 50);
    winui::test::Key(m_x.m_hWnd, VK_ESCAPE);
    winui::test::PumpAll();
    ASSERT_EQ(m_dialog.moves.size(), 1u);
    EXPECT_EQ(m_dialog.moves[0], std::make_pair(30, 2034));
    EXPECT_EQ(Rect(2034).left, 142);
    EXPECT_EQ(Rect(2022).right, 141);

    // So does the right button; a move back to the start sends nothing.
    winui::test::MouseDown(m_y.m_hWnd, 20, 1);
    winui::test::MouseMove(m_y.m_hWnd, 20, 1 - 40);
    ::PostMessage(m_y.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, -39));
    winui::test::PumpAll();
    ASSERT_EQ(m_dialog.moves.size(), 2u);
    EXPECT_EQ(m_dialog.moves[1], std::make_pair(-40, 2035));
    EXPECT_EQ(Rect(1060).bottom, 152 - 40 - 1);

    winui::test::MouseDown(m_y.m_hWnd, 20, 1);
    winui::test::MouseMove(m_y.m_hWnd, 20, 30);
    winui::test::MouseMove(m_y.m_hWnd, 20, 1);
    winui::test::MouseUp(m_y.m_hWnd, 20, 1);
    winui::test::PumpAll();
    EXPECT_EQ(m_dialog.moves.size(), 2u);

    // Without room (minimums larger than the space) a press does nothing.
    m_x.SetMinimums(300, 300);
    winui::test::MouseDown(m_x.m_hWnd, 2, 50);
    winui::test::MouseMove(m_x.m_hWnd, 40, 50);
    winui::test::MouseUp(m_x.m_hWnd, 40, 50);
    winui::test::PumpAll();
    EXPECT_EQ(m_dialog.moves.size(), 2u);
    EXPECT_EQ(::GetCapture(), nullptr);
}

class CTwoPaneDialog : public CSplitterDialog {
public:
    CTwoPaneDialog() : CSplitterDialog(IDD_WIZARD_FRAME) {}
};

RECT ChildRect(CWnd& parent, CWnd& child)
{
    RECT r{};
    child.GetWindowRect(&r);
    ::ScreenToClient(parent.m_hWnd, (POINT*)&r.left);
    ::ScreenToClient(parent.m_hWnd, (POINT*)&r.right);
    return r;
}

TEST(SplitterDialog, DividerPercentCollapseAndMinimums)
{
    StartWindowTests();
    CTwoPaneDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_WIZARD_FRAME, nullptr));
    dialog.MoveWindow(0, 0, 400, 320);
    dialog.ShowWindow(SW_SHOW);
    CStatic top, bottom;
    ASSERT_TRUE(top.Create("top", WS_CHILD | WS_VISIBLE | SS_SUNKEN, RECT{0, 0, 10, 10}, &dialog, 11));
    ASSERT_TRUE(bottom.Create("bottom", WS_CHILD | WS_VISIBLE | SS_SUNKEN, RECT{0, 0, 10, 10}, &dialog, 12));
    RECT client{};
    dialog.GetClientRect(&client);
    const int W = client.right, H = client.bottom;

    auto* first = new CSplitterPane{&top, 80, 50, 10, 5, false};
    auto* second = new CSplitterPane{&bottom, 120, 40, 16, 7, false};
    dialog.SetPanes(first, second, 25);
    const int y = H * 25 / 100;
    EXPECT_EQ(dialog.m_divider.top, y - 2);
    EXPECT_EQ(dialog.m_divider.bottom, y + 2);
    RECT r = ChildRect(dialog, top);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, W - 10);
    EXPECT_EQ(r.bottom - r.top, y - 5 - 2);
    r = ChildRect(dialog, bottom);
    EXPECT_EQ(r.left, 10); // the first pane's left edge
    EXPECT_EQ(r.top, y + 2);
    EXPECT_EQ(r.right - r.left, W - 16);
    EXPECT_EQ(r.bottom - r.top, H - y - 7 - 2);
    EXPECT_TRUE(winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("SplitterDialog_Split")));

    // Dragging the divider up stops at the first pane's minimum; down at the second's.
    winui::test::MouseDown(dialog.m_hWnd, 100, y);
    winui::test::MouseMove(dialog.m_hWnd, 100, 3);
    winui::test::PumpAll();
    EXPECT_TRUE(dialog.m_dragging);
    EXPECT_EQ(dialog.m_divider.top, 50 + 5 - 2);
    winui::test::MouseMove(dialog.m_hWnd, 100, H + 50);
    winui::test::MouseUp(dialog.m_hWnd, 100, H + 50);
    winui::test::PumpAll();
    EXPECT_FALSE(dialog.m_dragging);
    EXPECT_EQ(dialog.m_divider.top, H - 40 - 7 - 2);
    EXPECT_EQ(ChildRect(dialog, bottom).top, H - 40 - 7 + 2);

    // Sizing smaller than the minimums stops at them.
    RECT sizing{100, 100, 120, 130};
    EXPECT_EQ(dialog.SendMessage(WM_SIZING, 8, (LPARAM)&sizing), 0);
    EXPECT_EQ(sizing.bottom - sizing.top, dialog.m_divider.bottom + 7 + 8 + 40);
    EXPECT_EQ(sizing.right - sizing.left, 120 + 16 + 8);
    RECT large{0, 0, 900, 900};
    dialog.SendMessage(WM_SIZING, 8, (LPARAM)&large);
    EXPECT_EQ(large.right, 900);
    EXPECT_EQ(large.bottom, 900);

    // Collapsed: the first pane takes the client area, the mouse does nothing.
    dialog.Collapse();
    r = ChildRect(dialog, top);
    EXPECT_EQ(r.right - r.left, W);
    EXPECT_EQ(r.bottom - r.top, H);
    EXPECT_FALSE(bottom.IsWindowVisible());
    const RECT divider = dialog.m_divider;
    winui::test::MouseDown(dialog.m_hWnd, 100, (divider.top + divider.bottom) / 2);
    winui::test::MouseUp(dialog.m_hWnd, 100, 60);
    winui::test::PumpAll();
    EXPECT_FALSE(dialog.m_dragging);
    EXPECT_EQ(dialog.m_divider.top, divider.top);
    EXPECT_TRUE(winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("SplitterDialog_Collapsed")));
    dialog.Expand();
    EXPECT_TRUE(bottom.IsWindowVisible());
    r = ChildRect(dialog, top);
    EXPECT_EQ(r.right - r.left, W - 10);
    EXPECT_EQ(r.bottom - r.top, H - 40 - 7 - 5 - 2);

    // Resized, both panes grow: the divider keeps its share of the height.
    dialog.MoveDivider(H / 2);
    dialog.MoveWindow(0, 0, 400 + 100, 320 + H);
    winui::test::PumpAll();
    dialog.GetClientRect(&client);
    const int H2 = client.bottom;
    ASSERT_GT(H2, H);
    EXPECT_NEAR((dialog.m_divider.top + dialog.m_divider.bottom) / 2, H2 / 2, 2);
    r = ChildRect(dialog, top);
    EXPECT_EQ(r.right - r.left, client.right - 10);
    EXPECT_NEAR(r.bottom - r.top, H2 / 2 - 5 - 2, 2);
    r = ChildRect(dialog, bottom);
    EXPECT_EQ(r.bottom, H2 - 7);
    EXPECT_TRUE(winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("SplitterDialog_Resized")));

    // Without a second pane the dialog is collapsed at once.
    CTwoPaneDialog single;
    ASSERT_TRUE(single.Create(IDD_WIZARD_FRAME, nullptr));
    CStatic only;
    ASSERT_TRUE(only.Create("only", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, &single, 11));
    single.SetPanes(new CSplitterPane{&only, 10, 10, 0, 0, true}, nullptr, 50);
    EXPECT_TRUE(single.m_collapsed);
    RECT sized{0, 0, 5, 5};
    single.SendMessage(WM_SIZING, 8, (LPARAM)&sized);
    EXPECT_EQ(sized.right, 5); // no second pane: unchanged
    only.DestroyWindow();
    single.DestroyWindow();
    top.DestroyWindow();
    bottom.DestroyWindow();
    dialog.DestroyWindow();
    FinishWindowTest();
}

} // namespace
