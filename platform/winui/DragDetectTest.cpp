// DragDetect on the queued mouse input, and an edit that draws itself
// through its own WM_PAINT instead of the layer's text widget.
#include "platform/winui/DragDetect.h"
#include "platform/winui/SelfPaintedEdit.h"

#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace {

WNDPROC g_editProc = nullptr;

LRESULT CALLBACK RedEdit(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &client, red);
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return CallWindowProc(g_editProc, hwnd, message, wParam, lParam);
}

class DragDetectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        m_parent = CreateWindowEx(0, "#32770", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
        m_edit = CreateWindowEx(0, "EDIT", "abc", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, m_parent, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(m_edit, nullptr);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        winui::test::PumpAll();
    }
    MSG Next()
    {
        MSG msg{};
        PeekMessage(&msg, m_edit, WM_MOUSEMOVE, WM_LBUTTONUP, PM_REMOVE);
        return msg;
    }
    HWND m_parent = nullptr, m_edit = nullptr;
};

} // namespace

TEST_F(DragDetectTest, AnsweredByTheQueuedMouseInput)
{
    // A move out of the square around the point: a drag, the move taken.
    winui::test::MouseDown(m_edit, 20, 20);
    PostMessage(m_edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 20));
    MSG down = Next();
    ASSERT_EQ(down.message, (UINT)WM_LBUTTONDOWN);
    EXPECT_TRUE(DragDetect(m_edit, POINT{20, 20}));
    EXPECT_EQ(Next().message, 0u);

    // Small moves then the release: no drag, the release is left for the window.
    PostMessage(m_edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(22, 21));
    PostMessage(m_edit, WM_LBUTTONUP, 0, MAKELPARAM(22, 21));
    EXPECT_FALSE(DragDetect(m_edit, POINT{20, 20}));
    EXPECT_EQ(Next().message, (UINT)WM_LBUTTONUP);

    // Nothing queued and the button up: no drag, at once.
    winui::test::MouseUp(m_edit, 20, 20);
    winui::test::PumpAll();
    EXPECT_FALSE(DragDetect(m_edit, POINT{20, 20}));
    EXPECT_FALSE(DragDetect(nullptr, POINT{0, 0}));
}

TEST_F(DragDetectTest, SelfPaintedEditShowsOnlyWhatItsWindowDraws)
{
    g_editProc = (WNDPROC)SetWindowLongPtr(m_edit, GWLP_WNDPROC, (LONG_PTR)RedEdit);
    EXPECT_TRUE(MakeSelfPaintedEdit(m_edit));
    EXPECT_TRUE(MakeSelfPaintedEdit(m_edit)) << "a second time changes nothing";
    EXPECT_FALSE(MakeSelfPaintedEdit(m_parent)) << "not an edit";
    winui::test::PumpAll();
    ASSERT_TRUE(winui::test::Grab(m_edit, winui::test::GrabPath("self-painted-edit")));
    QWidget* w = winui::WidgetOf(m_edit);
    ASSERT_NE(w, nullptr);
    const QImage image = w->grab().toImage();
    for (QPoint p : {QPoint(2, 2), QPoint(100, 50), QPoint(190, 90)})
        EXPECT_EQ(QColor(image.pixel(p)), QColor(255, 0, 0)) << p.x() << "," << p.y();
    // The text stays the window's.
    char text[16] = {};
    GetWindowText(m_edit, text, sizeof text);
    EXPECT_STREQ(text, "abc");
}
