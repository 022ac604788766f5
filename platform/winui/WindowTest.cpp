/*
 * Drives the window layer through its Win32 calls and checks which messages a window procedure
 * receives, in what order and with what arguments. A recording procedure notes the watched
 * messages in shared globals, which the tests fill, clear between steps and compare. Faked input
 * and posted messages reach a procedure once the queue is pumped, while calls such as MoveWindow
 * deliver theirs before they return. Windows have to be gone by the end of a test, since the
 * fixture compares the live window count with the one it started from.
 */
#include "platform/winui/WinUser.h"

#include "platform/win32/CodePage.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <filesystem>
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
// The messages RecordProc notes; the rest pass through unrecorded, so a test can compare whole
// sequences without listing unrelated traffic.
std::vector<UINT> g_watch;
bool g_erasePainter = false;

// Notes a message before handling it, so a message that leads to others, such as WM_CLOSE leading
// to destruction, stands ahead of them in g_seen.
LRESULT CALLBACK RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (std::find(g_watch.begin(), g_watch.end(), message) != g_watch.end())
        g_seen.push_back({hwnd, message, wParam, lParam});
    // For WM_ERASEBKGND wParam carries the device context; it is examined here because the context
    // is only lent for the duration of the message.
    if (message == WM_ERASEBKGND)
        g_erasePainter = reinterpret_cast<HDC>(wParam)->painter != nullptr;
    // Paints a red square over pixels 2 to 5 in both directions, which the paint test probes at
    // (3, 3). Returning 0 keeps the message from DefWindowProc, as BeginPaint and EndPaint have
    // already dealt with the invalid area.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc && dc->painter)
            dc->painter->fillRect(QRect(2, 2, 4, 4), Qt::red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers the recording window class once for all the tests and gives each test empty records. A
// window left alive by a test fails that same test in TearDown.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecordProc;
        // A system colour passed in place of a brush is its index plus one, so that index 0 cannot
        // be mistaken for a null brush.
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "RecordWindow";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_seen.clear();
        g_watch.clear();
        // Taken as a baseline instead of assuming 0, so windows that already existed do not count
        // against this test.
        m_baseline = winui::LiveWindowCount();
    }
    void TearDown() override
    {
        // The queue is emptied first, so that messages still waiting are handled before the
        // destroyed windows are freed and the count is compared.
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
        EXPECT_EQ(winui::LiveWindowCount(), m_baseline);
    }
    // Hidden unless the style includes WS_VISIBLE, which WS_OVERLAPPEDWINDOW does not.
    HWND Top(DWORD style = WS_OVERLAPPEDWINDOW)
    {
        return CreateWindowEx(0, "RecordWindow", "top", style, 10, 10, 200, 150, nullptr, nullptr, nullptr, nullptr);
    }
    // For a child window the menu argument of CreateWindowEx holds the control id; the cast by way
    // of UINT_PTR widens the int to pointer size first.
    HWND Child(HWND parent, int id, int x = 10, int y = 10)
    {
        return CreateWindowEx(0, "RecordWindow", "", WS_CHILD | WS_VISIBLE, x, y, 50, 30, parent,
                              (HMENU)(UINT_PTR)id, nullptr, nullptr);
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> m;
        for (auto& s : g_seen)
            m.push_back(s.message);
        return m;
    }
    size_t m_baseline = 0;
};

TEST_F(WindowTest, CreationSendsItsMessagesInOrderAndFailsForUnknownClass)
{
    // Set before the window is made, because the creation messages arrive inside CreateWindowEx.
    g_watch = {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_DESTROY, WM_NCDESTROY};
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(top);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    EXPECT_TRUE(IsWindowVisible(top));
    char text[16];
    EXPECT_EQ(GetWindowText(top, text, sizeof text), 3);
    EXPECT_STREQ(text, "top");
    HWND child = Child(top, 7);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    // Drops what creating the child recorded, so that the indexes below count from the first
    // destruction message.
    g_seen.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // WM_DESTROY parent first, WM_NCDESTROY children first.
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0].hwnd, top);
    EXPECT_EQ(g_seen[1].hwnd, child);
    EXPECT_EQ(g_seen[2].message, (UINT)WM_NCDESTROY);
    EXPECT_EQ(g_seen[2].hwnd, child);
    EXPECT_EQ(g_seen[3].hwnd, top);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    // Creation fails with a null handle both for a class nobody registered and for a WS_CHILD
    // window without a parent.
    EXPECT_FALSE(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(CreateWindowEx(0, "RecordWindow", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
}

WNDPROC g_super = nullptr;
// Subclass procedure that leaves the stored text alone and upper-cases only the copy handed out:
// "abc" is stored, "ABC" is read. A user data value of 1 makes it refuse new text. Everything else
// goes on to the procedure it replaced, kept in g_super.
LRESULT CALLBACK UpperTextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETTEXT) {
        LRESULT n = CallWindowProc(g_super, hwnd, message, wParam, lParam);
        char* p = reinterpret_cast<char*>(lParam);
        // n does not count the terminator, so the loop leaves it untouched.
        for (LRESULT i = 0; i < n; ++i)
            p[i] = (char)toupper(p[i]);
        return n;
    }
    if (message == WM_SETTEXT && GetWindowLongPtr(hwnd, GWLP_USERDATA) == 1)
        return FALSE; // refuses changes
    return CallWindowProc(g_super, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, TextGoesThroughSubclassedProcedureAndCodePage932)
{
    HWND top = Top();
    g_super = (WNDPROC)SetWindowLongPtr(top, GWLP_WNDPROC, (LONG_PTR)UpperTextProc);
    EXPECT_EQ(g_super, RecordProc);
    SetWindowText(top, "abc");
    char text[16];
    GetWindowText(top, text, sizeof text);
    EXPECT_STREQ(text, "ABC");
    SetWindowLongPtr(top, GWLP_USERDATA, 1);
    // The FALSE that the procedure returns for WM_SETTEXT comes back as the result of
    // SetWindowText.
    EXPECT_FALSE(SetWindowText(top, "zzz"));
    GetWindowText(top, text, sizeof text);
    EXPECT_STREQ(text, "ABC");
    // Short buffers are cut and stay terminated.
    EXPECT_EQ(GetWindowText(top, text, 2), 1);
    EXPECT_STREQ(text, "A");
    // The widget's title is the UTF-16 form of the code-page-932 text.
    SetWindowLongPtr(top, GWLP_WNDPROC, (LONG_PTR)g_super);
    // The user data is still 1, so this text can be set only because the refusing procedure has
    // just been taken out.
    std::string sjis = WideToAnsiString(u"復元ウィザード");
    SetWindowText(top, sjis.c_str());
    EXPECT_EQ(winui::WidgetOf(top)->windowTitle(), QString::fromUtf8("復元ウィザード"));
    DestroyWindow(top);
}

TEST_F(WindowTest, QtInputBecomesPostedMessagesInClientCoordinates)
{
    g_watch = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_CLOSE};
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND child = Child(top, 1, 20, 30);
    winui::test::Click(child, 5, 6);
    EXPECT_TRUE(g_seen.empty()); // queued, not sent
    winui::test::PumpAll();
    // Just the press and the release: WM_MOUSEMOVE is watched too, and a click does not produce
    // one.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, (UINT)WM_LBUTTONDOWN);
    EXPECT_EQ(g_seen[0].hwnd, child);
    EXPECT_EQ(GET_X_LPARAM(g_seen[0].lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(g_seen[0].lParam), 6);
    EXPECT_EQ(g_seen[0].wParam & MK_LBUTTON, (WPARAM)MK_LBUTTON);
    EXPECT_EQ(g_seen[1].message, (UINT)WM_LBUTTONUP);
    POINT p;
    GetCursorPos(&p);
    // The cursor position is in screen coordinates, so the clicked client point is converted
    // before comparing. GetMessagePos packs the same point with x in the low word and y in the
    // high word.
    POINT expected{5, 6};
    ClientToScreen(child, &expected);
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
    EXPECT_EQ(GetMessagePos(), (DWORD)MAKELONG(expected.x, expected.y));

    g_seen.clear();
    winui::test::Key(child, 'A', true);
    winui::test::PumpAll();
    // One key stroke gives three messages, with the character between press and release.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_EQ(g_seen[0].wParam, (WPARAM)'A');
    EXPECT_EQ(g_seen[1].wParam, (WPARAM)'A');

    // Capture sends the mouse to the capturing window.
    g_seen.clear();
    SetCapture(child);
    winui::test::MouseMove(top, 100, 100);
    winui::test::PumpAll();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].hwnd, child);
    // The move was made at x = 100 in the parent, and the child lies at x = 20 there, so the
    // capturing child sees 100 - 20 = 80.
    EXPECT_EQ(GET_X_LPARAM(g_seen[0].lParam), 80);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);

    // A disabled window gets no mouse input.
    g_seen.clear();
    EnableWindow(child, FALSE);
    EXPECT_FALSE(IsWindowEnabled(child));
    winui::test::Click(child, 1, 1);
    winui::test::PumpAll();
    EXPECT_TRUE(g_seen.empty());

    // The close box posts WM_CLOSE; DefWindowProc destroys.
    winui::test::CloseBox(top);
    winui::test::PumpAll();
    // Destroying the top window takes the child along, so this test needs no DestroyWindow of its
    // own.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CLOSE}));
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(WindowTest, MouseLeaveIsPostedOnceWhenTracked)
{
    g_watch = {WM_MOUSELEAVE};
    HWND top = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND child = Child(top, 1);
    winui::test::MouseMove(child, 3, 3);
    // A tracking request is used up by the first leave, so the second MouseLeave below posts
    // nothing.
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, child, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&t));
    winui::test::MouseLeave(child);
    winui::test::MouseLeave(child);
    winui::test::PumpAll();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].hwnd, child);
    DestroyWindow(top);
}

// The child's button-up handler sends to its parent, which destroys the child.
HWND g_parentOfSender = nullptr;
// Starts as true so that the test also fails when the button-up handler never runs.
bool g_senderAliveAfterSend = true;
LRESULT CALLBACK SenderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONUP) {
        // Once this returns the window may be gone, so afterwards the handle is used only to ask
        // IsWindow.
        SendMessage(g_parentOfSender, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), (LPARAM)hwnd);
        g_senderAliveAfterSend = IsWindow(hwnd);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK DestroyingParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        HWND sender = (HWND)lParam;
        DestroyWindow(sender);
        // Destroyed at once, though its handler is still running.
        EXPECT_FALSE(IsWindow(sender));
        EXPECT_FALSE(winui::WidgetOf(sender));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, ChildDestroyedInsideItsOwnSend)
{
    WNDCLASS a{};
    a.lpfnWndProc = SenderProc;
    a.lpszClassName = "SenderChild";
    RegisterClass(&a);
    WNDCLASS b{};
    b.lpfnWndProc = DestroyingParentProc;
    b.lpszClassName = "DestroyingParent";
    RegisterClass(&b);
    HWND parent = CreateWindowEx(0, "DestroyingParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    g_parentOfSender = parent;
    HWND child = CreateWindowEx(0, "SenderChild", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, parent, (HMENU)5,
                                nullptr, nullptr);
    ASSERT_TRUE(child);
    winui::test::Click(child, 3, 3);
    // A message posted to it before destruction is dropped with it.
    PostMessage(child, WM_USER, 0, 0);
    // The queue holds the click and then WM_USER; handling the button-up destroys the child while
    // WM_USER is still waiting.
    winui::test::PumpAll();
    EXPECT_FALSE(g_senderAliveAfterSend);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(PostMessage(child, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(child, WM_USER, 0, 0), 0);
    DestroyWindow(parent);
}

TEST_F(WindowTest, PaintSendsEraseThenPaintWithAPainter)
{
    g_watch = {WM_ERASEBKGND, WM_PAINT};
    HWND top = Top(WS_POPUP | WS_VISIBLE);
    std::string path = winui::test::GrabPath("WindowTest_Paint");
    ASSERT_TRUE(winui::test::Grab(top, path));
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, (UINT)WM_ERASEBKGND);
    EXPECT_TRUE(g_erasePainter);
    EXPECT_EQ(g_seen[1].message, (UINT)WM_PAINT);
    QImage image = winui::WidgetOf(top)->grab().toImage();
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white)); // class brush COLOR_WINDOW
    EXPECT_TRUE(std::filesystem::exists(path));
    // The window keeps its pixels: an erase only when one is asked for,
    // and a grab of a valid window sends nothing.
    g_seen.clear();
    // FALSE asks for a repaint without an erase, so only WM_PAINT follows.
    InvalidateRect(top, nullptr, FALSE);
    winui::WidgetOf(top)->grab();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT}));
    g_seen.clear();
    InvalidateRect(top, nullptr, TRUE);
    winui::WidgetOf(top)->grab();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
    g_seen.clear();
    winui::WidgetOf(top)->grab();
    EXPECT_TRUE(Messages().empty());
    DestroyWindow(top);
}

TEST_F(WindowTest, GeometryStateAndStyles)
{
    g_watch = {WM_SIZE, WM_MOVE, WM_ENABLE};
    HWND top = Top(WS_OVERLAPPEDWINDOW);
    HWND child = Child(top, 3, 5, 6);
    g_seen.clear();
    MoveWindow(child, 15, 16, 70, 40, TRUE);
    // No pumping is needed: both messages are sent from within MoveWindow, the move before the
    // size.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 70);
    EXPECT_EQ(r.bottom, 40);
    RECT wr, pr;
    GetWindowRect(child, &wr);
    GetWindowRect(top, &pr);
    // The difference of the screen rectangles equals the child's offset because windows have no
    // non-client area here.
    EXPECT_EQ(wr.left - pr.left, 15);
    EXPECT_EQ(wr.top - pr.top, 16);
    g_seen.clear();
    // With SWP_NOMOVE and SWP_NOSIZE the zero position and size are ignored, hence no messages.
    SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(g_seen.empty());
    // A child is visible only when its parent is.
    EXPECT_FALSE(IsWindowVisible(child));
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(child));
    // WS_SYSMENU controls the close box.
    QWidget* w = winui::WidgetOf(top);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    SetWindowLong(top, GWL_STYLE, GetWindowLong(top, GWL_STYLE) & ~(LONG)WS_SYSMENU);
    EXPECT_FALSE(winui::WidgetOf(top)->windowFlags() & Qt::WindowCloseButtonHint);
    // Qt hides a widget whose window flags change, so it matters that the window still counts as
    // visible afterwards.
    EXPECT_TRUE(IsWindowVisible(top));
    SetWindowLong(top, GWL_STYLE, GetWindowLong(top, GWL_STYLE) | (LONG)WS_SYSMENU);
    EXPECT_TRUE(winui::WidgetOf(top)->windowFlags() & Qt::WindowCloseButtonHint);
    // Focus follows SetFocus and leaves a window that is disabled.
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    g_seen.clear();
    // The result tells whether the window was disabled before: FALSE here, TRUE for the call that
    // enables it again.
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(child, TRUE));
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_ENABLE, WM_ENABLE}));
    DestroyWindow(top);
}

TEST_F(WindowTest, TimersComeAfterPostedMessagesAndCoalesce)
{
    g_watch = {WM_TIMER, WM_USER};
    HWND top = Top();
    // The fake clock is set before SetTimer, so that the 10 ms period runs on the time the test
    // moves by hand.
    UseFakeMessageClockForTest(1000);
    SetTimer(top, 1, 10, nullptr);
    AdvanceMessageClockForTest(100); // ten periods elapsed: one WM_TIMER
    PostMessage(top, WM_USER, 1, 0);
    PostMessage(top, WM_USER, 2, 0);
    winui::test::PumpAll();
    // The timer was due before either message was posted, yet it comes last.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER, WM_USER, WM_TIMER}));
    KillTimer(top, 1);
    UseRealMessageClockForTest();
    DestroyWindow(top);
}

TEST_F(WindowTest, CrossThreadSendAndPostArriveOnTheUiThread)
{
    // Static because a member function of a local class cannot use the automatic variables of the
    // enclosing function.
    static std::atomic<DWORD> handlerThread{0};
    static std::atomic<int> posted{0};
    struct Local {
        static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            if (message == WM_USER + 1) {
                handlerThread = GetCurrentThreadId();
                return (LRESULT)wParam * 2;
            }
            if (message == WM_USER + 2) {
                posted += (int)wParam;
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = Local::Proc;
    wc.lpszClassName = "CrossThreadTarget";
    RegisterClass(&wc);
    HWND target = CreateWindowEx(0, "CrossThreadTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        PostMessage(target, WM_USER + 2, 5, 0);
        // Blocks the worker until the UI thread has handled the message, so the loop below must
        // run before join.
        answer = SendMessage(target, WM_USER + 1, 21, 0);
        PostMessage(target, WM_USER + 2, 7, 0);
        done = true;
        // Wakes the loop once done is set. Otherwise it could handle the last post (5 + 7 = 12)
        // while done is still false and then wait in GetMessage for good.
        PostMessage(target, WM_NULL, 0, 0);
    });
    MSG msg;
    for (int i = 0; i < 100000 && !(done && posted == 12); ++i) {
        if (GetMessage(&msg, nullptr, 0, 0) <= 0)
            break;
        DispatchMessage(&msg);
    }
    // Joined before the target is destroyed, so the worker's last post still has a live window.
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(handlerThread.load(), GetCurrentThreadId());
    EXPECT_EQ(posted.load(), 12);
    DestroyWindow(target);
}

} // namespace
