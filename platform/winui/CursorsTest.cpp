/*
 * Drives simulated mouse input at a parent and a child window and checks which cursor ends up on
 * their Qt widgets. The window procedure logs cursor and mouse messages in g_seen, then answers
 * WM_SETCURSOR as the globals tell it or leaves it to DefWindowProc. A test that needs another
 * answer sets those globals before moving the mouse. The fixture resets them and creates a fresh
 * pair of windows for each test.
 */
#include "platform/winui/WinUser.h"

#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/WindowImpl.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include <thread>
#include <vector>

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;
// What the windows answer to WM_SETCURSOR: 0 lets DefWindowProc decide.
HWND g_claimer = nullptr;   // answers TRUE without setting a cursor
HWND g_handSetter = nullptr; // sets the given cursor and answers TRUE
HCURSOR g_handCursor = nullptr;

// Logs a message before choosing the answer, so a claimed WM_SETCURSOR appears in g_seen as well.
// Only three kinds of message are kept, which lets tests check exact counts.
LRESULT CALLBACK CursorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR || message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN)
        g_seen.push_back({hwnd, message, wParam, lParam});
    if (message == WM_SETCURSOR && hwnd == g_claimer)
        return TRUE;
    if (message == WM_SETCURSOR && hwnd == g_handSetter) {
        SetCursor(g_handCursor);
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Reads the shape from the Qt widget, so it shows what was really applied. The window must still
// be alive, since the lookup result is dereferenced directly.
Qt::CursorShape ShapeOf(HWND hwnd)
{
    return winui::Live(hwnd)->widget->cursor().shape();
}

class CursorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterProgramResources();
        winui::test::EnsureApplication();
        WNDCLASS wc{};
        wc.lpfnWndProc = CursorProc;
        wc.lpszClassName = "CursorPlain";
        // hCursor is still null here, so this class has no cursor of its own. The same struct then
        // gets IDC_SIZEWE for the second class, so the order of the two registrations matters.
        RegisterClass(&wc);
        wc.hCursor = LoadCursor(nullptr, IDC_SIZEWE);
        wc.lpszClassName = "CursorSizeWE";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_seen.clear();
        g_claimer = g_handSetter = nullptr;
        g_handCursor = nullptr;
        m_top = CreateWindowEx(0, "CursorPlain", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, nullptr,
                               nullptr, nullptr, nullptr);
        // The child covers x 20 to 79 and y 30 to 69 of the parent's client area, so a parent
        // point such as (150, 100) lies outside it.
        m_child = CreateWindowEx(0, "CursorSizeWE", "", WS_CHILD | WS_VISIBLE, 20, 30, 60, 40, m_top,
                                 (HMENU)(UINT_PTR)1, nullptr, nullptr);
        ASSERT_NE(m_child, nullptr);
    }
    void TearDown() override
    {
        // Capture is dropped here too, in case a test stopped at a failed assertion while holding
        // it. Destroying the parent takes the child with it, and the queue is drained before the
        // destroyed windows are freed.
        ReleaseCapture();
        DestroyWindow(m_top);
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
    }
    HWND m_top = nullptr;
    HWND m_child = nullptr;
};

TEST_F(CursorsTest, MouseInputSendsSetCursorBeforeTheQueuedMouseMessage)
{
    winui::test::MouseMove(m_child, 5, 6);
    // Sent to the child and, by its DefWindowProc, offered to the parent;
    // the mouse move is still queued.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].hwnd, m_child);
    EXPECT_EQ(g_seen[0].message, (UINT)WM_SETCURSOR);
    EXPECT_EQ(g_seen[0].wParam, (WPARAM)m_child);
    EXPECT_EQ(LOWORD(g_seen[0].lParam), (WORD)HTCLIENT);
    EXPECT_EQ(HIWORD(g_seen[0].lParam), (WORD)WM_MOUSEMOVE);
    EXPECT_EQ(g_seen[1].hwnd, m_top);
    EXPECT_EQ(g_seen[1].message, (UINT)WM_SETCURSOR);
    EXPECT_EQ(g_seen[1].wParam, (WPARAM)m_child);
    EXPECT_EQ(g_seen[1].lParam, g_seen[0].lParam);
    winui::test::PumpAll();
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[2].hwnd, m_child);
    EXPECT_EQ(g_seen[2].message, (UINT)WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(g_seen[2].lParam), 5);

    // The class cursor applies by default; a window without one gets the arrow.
    EXPECT_EQ(ShapeOf(m_child), Qt::SizeHorCursor);
    winui::test::MouseMove(m_top, 150, 100);
    EXPECT_EQ(ShapeOf(m_top), Qt::ArrowCursor);
    EXPECT_EQ(ShapeOf(m_child), Qt::SizeHorCursor);

    // Button messages name themselves in the high word.
    g_seen.clear();
    winui::test::MouseDown(m_child, 1, 1);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].message, (UINT)WM_SETCURSOR);
    EXPECT_EQ(HIWORD(g_seen[0].lParam), (WORD)WM_LBUTTONDOWN);
    winui::test::MouseUp(m_child, 1, 1);
}

TEST_F(CursorsTest, ParentAnsweringTrueStopsTheChildsDefault)
{
    // The child's DefWindowProc asks the parent first, and TRUE ends the handling before the
    // child's class cursor is set. Once the claim is lifted, the next move applies it.
    g_claimer = m_top;
    winui::test::MouseMove(m_child, 5, 6);
    EXPECT_NE(ShapeOf(m_child), Qt::SizeHorCursor);
    g_claimer = nullptr;
    winui::test::MouseMove(m_child, 6, 6);
    EXPECT_EQ(ShapeOf(m_child), Qt::SizeHorCursor);
}

TEST_F(CursorsTest, SetCursorInsideTheHandlerShowsOnTheWidgetUnderTheMouse)
{
    struct Case {
        LPCSTR id;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {IDC_HAND, Qt::PointingHandCursor}, {IDC_WAIT, Qt::WaitCursor},       {IDC_SIZENS, Qt::SizeVerCursor},
        {IDC_IBEAM, Qt::IBeamCursor},       {IDC_CROSS, Qt::CrossCursor},     {IDC_SIZEALL, Qt::SizeAllCursor},
        {IDC_NO, Qt::ForbiddenCursor},      {IDC_APPSTARTING, Qt::BusyCursor}, {IDC_SIZENWSE, Qt::SizeFDiagCursor},
        {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_ARROW, Qt::ArrowCursor},
    };
    g_handSetter = m_child;
    for (const Case& c : cases) {
        g_handCursor = LoadCursor(nullptr, c.id);
        winui::test::MouseMove(m_child, 5, 6);
        // An IDC_* value is a number held in a pointer type, so it is cast before printing;
        // streamed as LPCSTR it would be read as the address of a string.
        EXPECT_EQ(ShapeOf(m_child), c.shape) << (UINT_PTR)c.id;
    }

    // SetCursor answers the previous cursor; null hides it.
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    // These calls come outside any handler, yet show on the child because the last mouse move was
    // over it.
    SetCursor(hand);
    EXPECT_EQ(SetCursor(nullptr), hand);
    EXPECT_EQ(ShapeOf(m_child), Qt::BlankCursor);
    EXPECT_EQ(SetCursor(hand), nullptr);
    EXPECT_EQ(ShapeOf(m_child), Qt::PointingHandCursor);
}

TEST_F(CursorsTest, ResourceCursorIsABitmapWithItsHotSpot)
{
    HCURSOR link = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_HAND_LINK));
    ASSERT_NE(link, nullptr);
    winui::IconInfo info;
    ASSERT_TRUE(winui::GetIconDetails(link, info));
    g_handSetter = m_child;
    g_handCursor = link;
    winui::test::MouseMove(m_child, 5, 6);
    QCursor shown = winui::Live(m_child)->widget->cursor();
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
    EXPECT_EQ(shown.hotSpot(), QPoint(info.hotspot.x, info.hotspot.y));
    EXPECT_EQ(shown.pixmap().size(), QSize(info.width, info.height));
}

TEST_F(CursorsTest, DuringCaptureSetCursorGoesToTheCaptureWindow)
{
    SetCapture(m_child);
    // The point is over the parent, but the captured child gets the message, with its own handle
    // in wParam.
    winui::test::MouseMove(m_top, 150, 100);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].hwnd, m_child);
    EXPECT_EQ(g_seen[0].message, (UINT)WM_SETCURSOR);
    EXPECT_EQ(g_seen[0].wParam, (WPARAM)m_child);
    EXPECT_EQ(LOWORD(g_seen[0].lParam), (WORD)HTCLIENT);
    EXPECT_EQ(ShapeOf(m_child), Qt::SizeHorCursor);
    // SetCursor shows on the capture window, not the one under the mouse.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    EXPECT_EQ(ShapeOf(m_child), Qt::WaitCursor);
    EXPECT_EQ(ShapeOf(m_top), Qt::ArrowCursor);
    ReleaseCapture();
}

TEST_F(CursorsTest, NoCursorCallFromAnotherThreadTouchesTheWidget)
{
    winui::test::MouseMove(m_child, 5, 6);
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    // join() completes the thread's call before the shape is read, so the check can't pass merely
    // because the call had not yet run.
    std::thread([&] { SetCursor(wait); }).join();
    EXPECT_EQ(ShapeOf(m_child), Qt::SizeHorCursor);
    // The other thread's call did change the remembered cursor, though the widget kept its shape:
    // the wait cursor comes back as the previous one.
    EXPECT_EQ(SetCursor(nullptr), wait);
}

} // namespace
