/*
 * Implements windows and messages on top of Qt: an HWND is a number that leads to a Window record,
 * and the record's HostWidget is what Qt shows. Mouse and key input is posted to the message
 * queue, while creation, focus changes and destruction call the window procedure directly. Sends
 * from other threads wait in g_sends until the pump hook, which also runs Qt's events, carries
 * them out on the UI thread. EnsureUiHooks has to succeed before a window can be made. A window
 * may be destroyed inside a send, so code holds on to the handle and asks Live again, and the
 * memory waits in a graveyard until no handler of the window runs.
 */
#include "platform/winui/WinUser.h"
#include "platform/winui/TreeViewDefs.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/ScrollBar.h"
#include "platform/winui/MenuDefs.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Modules.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/WindowImpl.h"
#include "platform/winui/WindowExtras.h"
#include "platform/winui/Cursors.h"
#include "platform/winui/SocketWatch.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <strings.h>
#include <unistd.h>

#ifndef ERROR_CANNOT_FIND_WND_CLASS
// Defined here only if the shared error header has no such name, so callers see the Windows
// numbers either way.
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406
#endif

namespace winui {

// ---------------------------------------------------------------------------
// Handle table. Handles are numbers never reused, so a stale HWND stays invalid.

namespace {

// Other threads look handles up too, so the table needs a lock. Don't hold it across a send: the
// handler will look up a handle and the mutex isn't recursive.
std::mutex g_tableMutex;
std::unordered_map<uintptr_t, Window*> g_windows; // live windows, under g_tableMutex
// Handles go up in steps of 4, 0x10000 and then 0x10004. Starting above 0xFFFF keeps them apart
// from markers such as HWND_BOTTOM.
uintptr_t g_nextHandle = 0x10000;
// Zero while the layer is not running; set to the thread that installs the hooks.
std::atomic<DWORD> g_uiThread{0};
std::atomic<bool> g_running{false};
// True only if StartUi created the QApplication. StopUi deletes the application in that case and
// leaves a host program's own one alone.
bool g_ownsApp = false;

// One destroyed tree, freed as a whole. Deleting the root's widget makes Qt delete the child
// widgets with it, while the records in the list need deleting one by one.
struct Graveyard {
    Window* root;
    std::vector<Window*> windows;
};
std::vector<Graveyard> g_graveyard;

// Windows keep raw pointers to their class. The unique_ptr keeps those addresses fixed while the
// vector grows, and entries are not erased from it.
std::vector<std::unique_ptr<WindowClass>> g_classes;

// Kept as handles, not pointers, so a window destroyed in the meantime is noticed when Live looks
// the handle up.
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HWND g_active = nullptr;
// The window that last saw a mouse move. Comparing it with the next one shows when WM_MOUSELEAVE
// is due.
HWND g_hover = nullptr;
// The window the mouse was last over (SetCursor shows on it).
HWND g_mouseWindow = nullptr;
POINT g_cursor{0, 0};
// One entry per virtual key: bit 15 is set while the key is down and bit 0 is the toggle state.
SHORT g_keyState[256];
LONG g_lastTime = 0;

WindowCreateHook g_createHook = nullptr;
PreTranslateHook g_preTranslateHook = nullptr;
// Finds templates among the program's own resources until SetDialogTemplateLookup puts another
// function here.
DialogTemplateLookup g_templateLookup = FindDialogResource;

// Cross-thread sends waiting for the UI thread.
struct PendingSend {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    // Read and written under g_sendMutex. The record lives on the sender's stack, so the sender
    // may not return before this is true.
    bool done = false;
};
std::mutex g_sendMutex;
std::condition_variable g_sendCv;
std::deque<PendingSend*> g_sends;

bool IsUiThread()
{
    return g_uiThread.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

// The lock covers the table only; the record it leads to belongs to the UI thread, which also
// deletes it.
Window* Lookup(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_windows.find((uintptr_t)hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

void ProcessPendingSends();

// Receives the wake-up event that makes a nested Qt loop serve cross-thread sends.
class SendReceiver : public QObject {
public:
    bool event(QEvent* e) override
    {
        // Qt delivers posted events from whichever loop is running, so this is reached even while
        // nobody calls PumpInput.
        if (e->type() == QEvent::User) {
            ProcessPendingSends();
            return true;
        }
        return QObject::event(e);
    }
};
SendReceiver* g_sendReceiver = nullptr;
QTimer* g_waitTimer = nullptr;

class PumpHook : public IMessagePumpHook {
public:
    void PumpInput() override
    {
        // Served first, as the thread behind each of these sends is blocked until it is answered.
        ProcessPendingSends();
        // processEvents costs microseconds even when idle; input is collected
        // at least once a millisecond, and at once after a wake-up.
        auto now = std::chrono::steady_clock::now();
        // exchange reads and clears the flag in one step, so a wake-up that arrives during
        // processEvents is kept for the next call.
        if (m_wake.exchange(false) || now - m_last >= std::chrono::milliseconds(1)) {
            m_last = now;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // Qt's events may have taken a while, and other threads may have queued sends in that
            // time.
            ProcessPendingSends();
        }
        // Trees that could not be freed inside DestroyWindow, because one of their handlers was
        // still running, are tried again here.
        if (!g_graveyard.empty())
            FreeDestroyedWindows();
    }
    void WaitForInput(DWORD timeoutMs) override
    {
        if (timeoutMs == 0)
            return;
        // WaitForMoreEvents has no time limit of its own, so a timer event ends the wait. Its
        // interval is an int, hence the cap, and INFINITE starts no timer.
        if (timeoutMs != INFINITE && g_waitTimer)
            g_waitTimer->start((int)std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (g_waitTimer)
            g_waitTimer->stop();
        // Events were just handled, so the next PumpInput within a millisecond need not ask Qt
        // again.
        m_last = std::chrono::steady_clock::now();
        ProcessPendingSends();
    }
    void WakeUp() override
    {
        // Called from other threads. The flag covers a UI thread that is busy now and pumps later;
        // the dispatcher call below covers one asleep in WaitForInput.
        m_wake.store(true);
        // Asks for the dispatcher of the application's thread, as without an argument Qt would
        // return the calling thread's.
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()
                                                                                 ? QCoreApplication::instance()->thread()
                                                                                 : nullptr))
            d->wakeUp();
    }

private:
    std::atomic<bool> m_wake{false};
    // Starts at the clock's zero, which makes the first PumpInput collect input at once.
    std::chrono::steady_clock::time_point m_last{};
};

class WindowHook : public IWindowMessageHook {
public:
    // Windows are made on the UI thread only, so knowing the handle is enough to name the thread.
    DWORD GetWindowThreadId(HWND hwnd) override { return Lookup(hwnd) ? g_uiThread.load() : 0; }
    LRESULT DispatchWindowMessage(const MSG& msg) override
    {
        Window* w = Live(msg.hwnd);
        if (!w)
            return 0;
        // Stored before the call, so that GetMessageTime inside the handler reports this message.
        g_lastTime = (LONG)msg.time;
        // The procedure is read now and not when the message was posted, so a window subclassed in
        // between gets it through the new one.
        return CallProc(w, w->proc, msg.message, msg.wParam, msg.lParam);
    }
    LRESULT SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};

PumpHook g_pumpHook;
WindowHook g_windowHook;

void ProcessPendingSends()
{
    if (!IsUiThread())
        return;
    // Bounded, so a thread that sends without pause can't keep the UI thread in this loop for
    // good.
    for (int guard = 0; guard < MESSAGE_QUEUE_LIMIT; ++guard) {
        PendingSend* p;
        {
            std::lock_guard<std::mutex> lock(g_sendMutex);
            if (g_sends.empty())
                return;
            p = g_sends.front();
            // Taken off the queue and the lock released before the handler runs: the handler may
            // pump messages and come back here, and must not meet the same send again.
            g_sends.pop_front();
        }
        LRESULT r = 0;
        // A window destroyed while the send was waiting answers 0.
        if (Window* w = Live(p->hwnd))
            r = Send(w, p->message, p->wParam, p->lParam);
        {
            std::lock_guard<std::mutex> lock(g_sendMutex);
            p->result = r;
            // Once this is set and the lock is free, the sender may return and its record is gone,
            // so p must not be touched below.
            p->done = true;
        }
        g_sendCv.notify_all();
    }
}

void CancelPendingSends()
{
    std::lock_guard<std::mutex> lock(g_sendMutex);
    // Frees the blocked senders with the result 0 that the record starts with.
    for (PendingSend* p : g_sends)
        p->done = true;
    g_sends.clear();
    g_sendCv.notify_all();
}

LRESULT WindowHook::SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // On the UI thread a send is a plain nested call. From elsewhere it becomes a queued request,
    // and the caller sleeps until the UI thread has answered.
    if (IsUiThread()) {
        Window* w = Live(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return Send(w, message, wParam, lParam);
    }
    // Without a running layer nobody would serve the queue and the wait below would never end.
    if (!Lookup(hwnd) || !g_running.load()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    PendingSend p{hwnd, message, wParam, lParam};
    {
        std::lock_guard<std::mutex> lock(g_sendMutex);
        g_sends.push_back(&p);
    }
    // Two wake-ups for two situations: this one reaches the message pump, and the posted event
    // reaches a nested Qt loop that doesn't go through the pump.
    g_pumpHook.WakeUp();
    if (g_sendReceiver)
        QCoreApplication::postEvent(g_sendReceiver, new QEvent(QEvent::User));
    std::unique_lock<std::mutex> lock(g_sendMutex);
    // The condition is tested before sleeping, so an answer that came before this line isn't
    // missed, and a notification meant for another sender just puts this one back to sleep.
    g_sendCv.wait(lock, [&] { return p.done; });
    return p.result;
}

WORD VirtualKeyOf(int key)
{
    // Qt gives letters and digits their ASCII codes, which are the virtual key codes as well. The
    // function keys run in sequence on both sides: F5 is 0x70 + 4 = 0x74.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return (WORD)key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (WORD)key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return (WORD)(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    // Zero tells PostKeyInput to post no key message; text the key produced is still posted as
    // characters.
    default: return 0;
    }
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM k = 0;
    if (buttons & Qt::LeftButton)
        k |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        k |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        k |= MK_CONTROL;
    return k;
}

// A call with down set flips bit 0, and a release leaves it alone. Starting from 0, a press gives
// 0x8001, the release 0x0001, the next press 0x8000 and the release 0. The sign bit marks a held
// key, so callers can test for a negative value.
void SetKeyDown(int vk, bool down)
{
    if (vk <= 0 || vk > 255)
        return;
    if (down)
        g_keyState[vk] = (SHORT)(0x8000 | ((g_keyState[vk] & 1) ^ 1));
    else
        g_keyState[vk] = (SHORT)(g_keyState[vk] & 1);
}

// Takes the modifiers from the event itself, which corrects the table when a key was released
// while another program had the keyboard.
void SyncModifiers(Qt::KeyboardModifiers mods)
{
    SetKeyDown(VK_SHIFT, (mods & Qt::ShiftModifier) != 0);
    SetKeyDown(VK_CONTROL, (mods & Qt::ControlModifier) != 0);
    SetKeyDown(VK_MENU, (mods & Qt::AltModifier) != 0);
}

} // namespace

QString Utf16(const std::string& ansi)
{
    std::u16string w = AnsiToWide(ansi);
    // QString copies the characters, so the temporary may go out of scope.
    return QString(reinterpret_cast<const QChar*>(w.data()), (qsizetype)w.size());
}

std::string ToAnsi(const QString& text)
{
    return WideToAnsiString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), (size_t)text.size()));
}

QString FromAnsi(const std::string& text)
{
    return Utf16(text);
}

// ---------------------------------------------------------------------------
// The widget of a window: Qt input becomes posted messages, paint is sent.

class HostWidget : public QWidget {
public:
    HostWidget(Window* w, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_window(w)
    {
        // Qt must not move a focus of its own between these widgets; the layer tracks focus in
        // g_focus and redirects key events to it.
        setFocusPolicy(Qt::NoFocus);
        // These kinds fill their background through WM_ERASEBKGND, so Qt's own fill would only
        // paint under it.
        setAttribute(Qt::WA_NoSystemBackground, w->cls->kind == ControlKind::None ||
                                                    w->cls->kind == ControlKind::Dialog);
        // Without tracking Qt reports moves only while a button is held, and WM_MOUSEMOVE is
        // expected at other times too.
        setMouseTracking(true);
    }
    Window* window() const { return m_window; }
    // Cuts the link to the record, so events that still reach the widget after destruction find no
    // window.
    void Detach() { m_window = nullptr; }

protected:
    bool event(QEvent* e) override
    {
        Window* w = m_window;
        // From the start of destruction on, the program gets no more input from this widget, and
        // paint events are swallowed.
        if (!w || w->destroyed || w->destroying)
            return e->type() == QEvent::Paint ? true : QWidget::event(e);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            PostMouseInput(w, static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            QPoint p = we->position().toPoint();
            PostWheelInput(w, p.x(), p.y(), we->angleDelta().y(), we->modifiers(), we->buttons());
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Keys go to the window the layer gave the focus to, if it is in the same top-level
            // window as this widget; otherwise this window takes them.
            Window* target = Live(g_focus);
            if (!target || TopLevelOf(target) != TopLevelOf(w))
                target = w;
            PostKeyInput(target, static_cast<QKeyEvent*>(e));
            return true;
        }
        case QEvent::Leave:
            if (g_hover == w->hwnd) {
                g_hover = nullptr;
                // The notice is sent once for each TrackMouseEvent request, so the request is
                // cleared with it.
                if (w->trackLeave) {
                    w->trackLeave = false;
                    ::PostMessage(w->hwnd, WM_MOUSELEAVE, 0, 0);
                }
            }
            return true;
        case QEvent::Resize:
            // CreateWindowEx and SetWindowPos store lastSize and send WM_SIZE themselves. Only a
            // change from outside, such as the user dragging the border, differs here and is
            // posted.
            if (size() != w->lastSize && w->lastSize.width() >= 0) {
                w->lastSize = size();
                w->eraseNeeded = true;
                LayoutScrollBars(w);
                const QSize client = ClientSize(w);
                ::PostMessage(w->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
            }
            return QWidget::event(e);
        case QEvent::Close:
            // Qt would hide the window if the event were accepted. The program decides in WM_CLOSE
            // instead, and DefWindowProc destroys the window if nobody objects.
            e->ignore();
            ::PostMessage(w->hwnd, WM_CLOSE, 0, 0);
            return true;
        case QEvent::WindowActivate:
            g_active = TopLevelOf(w)->hwnd;
            return QWidget::event(e);
        // Swallowed because focus messages come from SetFocus; acting on Qt's as well would report
        // changes the layer didn't make.
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return QWidget::event(e);
        }
    }

    void paintEvent(QPaintEvent* e) override
    {
        Window* w = m_window;
        // Buttons, statics and edits are left out; they are the three kinds for which
        // CreateWindowEx calls CreateControlWidget. Painting also stops while WM_SETREDRAW has
        // switched redraw off.
        if (!w || w->destroyed || !w->redraw || w->cls->kind == ControlKind::Button ||
            w->cls->kind == ControlKind::Static || w->cls->kind == ControlKind::Edit)
            return;
        // The window keeps its pixels: messages run only when it is invalid,
        // WM_ERASEBKGND only when an erase was asked for.
        PaintWindowSurface(w, this, e->rect());
    }

private:
    Window* m_window;
};

// ---------------------------------------------------------------------------

Window* Live(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    // A window in the middle of destruction still counts as live, so its WM_DESTROY and
    // WM_NCDESTROY handlers can go on using the handle. The destroyed flag is set after both.
    Window* w = Lookup(hwnd);
    return w && !w->destroyed ? w : nullptr;
}

namespace {
// Counts the handlers now running for a window. The destructor lowers the count on each way out,
// and FreeDestroyedWindows leaves the window's tree alone until it is zero.
struct InUse {
    Window* w;
    explicit InUse(Window* window) : w(window) { ++w->inUse; }
    ~InUse() { --w->inUse; }
};
} // namespace

LRESULT CallProc(Window* w, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    // Keeps the record allocated if the procedure destroys its own window. That protection ends on
    // return, so a caller has to check the handle before using w again.
    InUse use(w);
    return proc(w->hwnd, message, wParam, lParam);
}

LRESULT Send(Window* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Tests destroyed and not destroying, as the messages of the destruction itself pass through
    // here.
    if (!w || w->destroyed)
        return 0;
    return CallProc(w, w->proc, message, wParam, lParam);
}

// Compares names without regard to case, so a template's "BUTTON" finds "Button".
WindowClass* FindClass(const std::string& name)
{
    for (auto& c : g_classes)
        if (strcasecmp(c->name.c_str(), name.c_str()) == 0)
            return c.get();
    return nullptr;
}

// A window takes input only if it and all its ancestors are enabled. The depth limit, here and in
// the other walks, keeps a loop in the links from hanging the program.
bool IsEnabledChain(const Window* w)
{
    for (int depth = 0; w && depth < 1000; ++depth, w = w->parent)
        if (w->style & WS_DISABLED)
            return false;
    return true;
}

bool IsVisibleChain(const Window* w)
{
    for (int depth = 0; w && depth < 1000; ++depth, w = w->parent)
        if (!(w->style & WS_VISIBLE) || w->destroyed)
            return false;
    return true;
}

// Follows parents but not owners, so an owned popup is its own top-level window.
Window* TopLevelOf(Window* w)
{
    for (int depth = 0; w && w->parent && depth < 1000; ++depth)
        w = w->parent;
    return w;
}

void SetCursorPosFromInput(int x, int y)
{
    g_cursor = POINT{x, y};
}

namespace {

// A static without SS_NOTIFY lets the mouse through to its parent.
Window* MouseTarget(Window* w, QPoint& pos)
{
    for (int depth = 0; w && depth < 1000; ++depth) {
        if (w->cls->kind == ControlKind::Static && !(w->style & SS_NOTIFY) && w->parent) {
            // Shifts the point into the parent's coordinates: 3,2 inside a label placed at 10,20
            // becomes 13,22. The loop goes on, as the parent may be such a static itself.
            pos = QPoint(pos.x() + w->widget->x(), pos.y() + w->widget->y());
            w = w->parent;
            continue;
        }
        break;
    }
    return w;
}

void UpdateHover(Window* w)
{
    // Moves within one window end here. On a change the old window gets its leave notice only if
    // it asked for one.
    if (g_hover == w->hwnd)
        return;
    if (Window* old = Live(g_hover)) {
        if (old->trackLeave) {
            old->trackLeave = false;
            ::PostMessage(old->hwnd, WM_MOUSELEAVE, 0, 0);
        }
    }
    g_hover = w->hwnd;
}

} // namespace

void PostMouseInput(Window* w, const QMouseEvent* e)
{
    QPoint pos = e->position().toPoint();
    // Taken before pos is moved to another window's coordinates, since the capture window's
    // position is worked out from it.
    QPoint global = w->widget->mapToGlobal(pos);
    SetCursorPosFromInput(global.x(), global.y());
    Qt::MouseButtons buttons = e->buttons();
    SetKeyDown(VK_LBUTTON, (buttons & Qt::LeftButton) != 0);
    SetKeyDown(VK_RBUTTON, (buttons & Qt::RightButton) != 0);
    SetKeyDown(VK_MBUTTON, (buttons & Qt::MiddleButton) != 0);
    SyncModifiers(e->modifiers());
    w = MouseTarget(w, pos);
    Window* target = w;
    if (Window* cap = Live(g_capture)) {
        // The capture window gets the mouse wherever it is, even over a disabled window, and in
        // its own coordinates, which are negative to the left of it or above.
        target = cap;
        pos = cap->widget->mapFromGlobal(global);
    } else if (!IsEnabledChain(w)) {
        return;
    }
    if (e->type() == QEvent::MouseMove)
        UpdateHover(w);
    UINT message = 0;
    Qt::MouseButton b = e->button();
    // Only classes with CS_DBLCLKS get the double-click message; for the rest the second press is
    // another plain button down.
    bool dbl = e->type() == QEvent::MouseButtonDblClick && (target->cls->style & CS_DBLCLKS);
    switch (e->type()) {
    case QEvent::MouseMove: message = WM_MOUSEMOVE; break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        message = b == Qt::LeftButton    ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                  : b == Qt::RightButton ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN)
                  : b == Qt::MiddleButton ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN)
                                          : 0;
        break;
    case QEvent::MouseButtonRelease:
        message = b == Qt::LeftButton    ? WM_LBUTTONUP
                  : b == Qt::RightButton ? WM_RBUTTONUP
                  : b == Qt::MiddleButton ? WM_MBUTTONUP
                                          : 0;
        break;
    default: break;
    }
    // Further buttons, such as back and forward, have no message here and are dropped.
    if (!message)
        return;
    // WM_SETCURSOR is sent before the mouse message is queued; the window
    // may go away inside it.
    g_mouseWindow = w->hwnd;
    // The sends below may destroy the target, so from here on the handle is what gets checked.
    HWND targetHwnd = target->hwnd;
    // A press in a window whose top-level window is not the active one
    // asks the window how to activate (MA_ codes) before anything else.
    const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                       message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
    if (press && !Live(g_capture)) {
        Window* top = TopLevelOf(target);
        if (top && top->hwnd != g_active) {
            Send(target, WM_MOUSEACTIVATE, (WPARAM)top->hwnd, MAKELPARAM(HTCLIENT, message));
            if (!Live(targetHwnd))
                return;
        }
    }
    Send(target, WM_SETCURSOR, (WPARAM)targetHwnd, MAKELPARAM(HTCLIENT, message));
    // Posted, not sent: the program handles it in queue order after the messages already waiting.
    if (Live(targetHwnd))
        ::PostMessage(targetHwnd, message, MouseKeys(buttons, e->modifiers()), MAKELPARAM(pos.x(), pos.y()));
}

void PostWheelInput(Window* w, int x, int y, int delta, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    QPoint global = w->widget->mapToGlobal(QPoint(x, y));
    SetCursorPosFromInput(global.x(), global.y());
    // The wheel follows the keyboard focus, not the mouse, though a disabled window under the
    // mouse still blocks it. The position in lParam is in screen coordinates, unlike that of the
    // other mouse messages.
    Window* target = Live(g_focus) ? Live(g_focus) : w;
    if (!IsEnabledChain(w))
        return;
    ::PostMessage(target->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(buttons, mods), (WORD)(short)delta),
                  MAKELPARAM(global.x(), global.y()));
}

void PostKeyInput(Window* target, const QKeyEvent* e)
{
    if (!target || !IsEnabledChain(target))
        return;
    SyncModifiers(e->modifiers());
    WORD vk = VirtualKeyOf(e->key());
    bool press = e->type() == QEvent::KeyPress;
    bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    if (vk) {
        SetKeyDown(vk, press);
        // lParam holds a repeat count of 1 in the low word, the scan code in bits 16 to 23, bit 30
        // for a key that was already down and bit 31 for a release. Letting go of a key with scan
        // code 0x1E gives 0xC01E0001.
        LPARAM lp = 1 | ((LPARAM)(e->nativeScanCode() & 0xFF) << 16);
        if (e->isAutoRepeat())
            lp |= (LPARAM)1 << 30;
        if (!press)
            lp |= ((LPARAM)1 << 30) | ((LPARAM)1 << 31);
        // With Alt held the key counts as a system key and uses the WM_SYS messages.
        UINT msg = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        ::PostMessage(target->hwnd, msg, vk, lp);
    }
    // Character messages are made here from Qt's text and not derived later from the key-down
    // message. Combinations with Ctrl produce none.
    if (press && !e->text().isEmpty() && !(e->modifiers() & Qt::ControlModifier)) {
        std::string bytes = ToAnsi(e->text());
        // Shift+Tab reaches a program as an ordinary tab character; the Shift state tells the
        // direction.
        if (e->key() == Qt::Key_Backtab)
            bytes = "\t";
        // One message per byte, so a double-byte character of the code page arrives as two, lead
        // byte first. Unsigned, or bytes from 0x80 up would be sign-extended in wParam.
        for (unsigned char c : bytes)
            ::PostMessage(target->hwnd, alt ? WM_SYSCHAR : WM_CHAR, c, 1);
    }
}

// ---------------------------------------------------------------------------
// Layer start and stop.

namespace {

HRESULT CommonControlsVersion(DLLVERSIONINFO* info)
{
    // The caller must fill in cbSize first; a smaller value is refused and nothing is written.
    if (!info || info->cbSize < sizeof(DLLVERSIONINFO))
        return (HRESULT)0x80070057L; // E_INVALIDARG
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 82;
    info->dwBuildNumber = 0;
    info->dwPlatformID = 2; // the NT family
    return 0;
}

void InstallHooksHere()
{
    // Set first, so IsUiThread is already true for the setup steps that follow.
    g_uiThread.store(GetCurrentThreadId());
    SetWindowMessageHook(&g_windowHook);
    SetMessagePumpHook(&g_pumpHook);
    InstallSocketWatch();
    // StopUi sets both helper objects back to null, so the layer can be started again.
    if (!g_sendReceiver)
        g_sendReceiver = new SendReceiver;
    if (!g_waitTimer) {
        g_waitTimer = new QTimer;
        g_waitTimer->setSingleShot(true);
        QObject::connect(g_waitTimer, &QTimer::timeout, [] {});
    }
    RegisterStandardClasses();
    RegisterModule("user32.dll", {{"GetWindowInfo", ModuleProc(&::GetWindowInfo)}}, true);
    RegisterModule(COMMON_CONTROLS_MODULE, {{"DllGetVersion", ModuleProc(&CommonControlsVersion)}}, true);
    g_running.store(true);
    // Registered through the public calls, which need the layer running.
    RegisterTreeViewAndBarClasses();
}

} // namespace

bool EnsureUiHooks()
{
    if (g_running.load())
        return true;
    if (!QApplication::instance())
        return false;
    // Qt widgets may only be used on the application's thread, so the layer can't be started from
    // another one.
    if (QCoreApplication::instance()->thread() != QThread::currentThread())
        return false;
    InstallHooksHere();
    return true;
}

void StartUi(int& argc, char** argv)
{
    if (!QApplication::instance()) {
        // QApplication keeps a reference to argc and the argv pointer, so the caller's variables
        // must outlive the application.
        new QApplication(argc, argv);
        g_ownsApp = true;
    }
    EnsureUiHooks();
}

bool IsUiRunning()
{
    return g_running.load();
}

void StopUi()
{
    if (!g_running.load())
        return;
    // Top-level windows first; their children and owned windows go with them.
    for (int guard = 0; guard < 100000; ++guard) {
        // Picks one window per round. Destroying it can take others along, which would invalidate
        // an iterator, and the table lock has to be free while DestroyWindow runs.
        HWND any = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_tableMutex);
            for (auto& [h, w] : g_windows)
                if (!w->parent && !w->destroyed && !w->destroying) {
                    any = w->hwnd;
                    break;
                }
        }
        if (!any)
            break;
        ::DestroyWindow(any);
    }
    // Threads still blocked in a send are let go now, as the queue won't be served again.
    CancelPendingSends();
    // Widgets have to be deleted before the QApplication is, further down.
    FreeDestroyedWindows();
    ReleaseFontObjects();
    SetWindowMessageHook(nullptr);
    SetMessagePumpHook(nullptr);
    RemoveSocketWatch();
    g_running.store(false);
    delete g_sendReceiver;
    g_sendReceiver = nullptr;
    delete g_waitTimer;
    g_waitTimer = nullptr;
    g_focus = g_capture = g_active = g_hover = nullptr;
    if (g_ownsApp) {
        delete QCoreApplication::instance();
        g_ownsApp = false;
    }
    g_uiThread.store(0);
}

void SetWindowCreateHook(WindowCreateHook hook) { g_createHook = hook; }
void SetPreTranslateHook(PreTranslateHook hook) { g_preTranslateHook = hook; }
PreTranslateHook GetPreTranslateHook() { return g_preTranslateHook; }
void SetDialogTemplateLookup(DialogTemplateLookup lookup) { g_templateLookup = lookup; }

bool FindDialogTemplate(HINSTANCE instance, LPCSTR name, const void** data, size_t* size)
{
    // Without a lookup function no template is found.
    return g_templateLookup && g_templateLookup(instance, name, data, size);
}

QWidget* WidgetOf(HWND hwnd)
{
    Window* w = Live(hwnd);
    return w ? w->widget : nullptr;
}

HWND WindowOfWidget(const QWidget* widget)
{
    // Climbs to the nearest host widget, since Qt may report a widget nested inside a control. It
    // stops at the first host even if that window is gone, and then gives null instead of its
    // parent.
    for (int depth = 0; widget && depth < 1000; ++depth, widget = widget->parentWidget())
        if (auto* host = dynamic_cast<const HostWidget*>(widget))
            return host->window() && !host->window()->destroyed ? host->window()->hwnd : nullptr;
    return nullptr;
}

size_t LiveWindowCount()
{
    // Destroyed windows leave the table at once, so trees waiting in the graveyard are not
    // counted.
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return g_windows.size();
}

void FreeDestroyedWindows()
{
    for (size_t i = 0; i < g_graveyard.size();) {
        Graveyard& g = g_graveyard[i];
        bool busy = false;
        // One busy window holds back its whole tree, because the widgets are deleted together.
        for (Window* w : g.windows)
            if (w->inUse > 0 || w->qtDepth > 0)
                busy = true;
        if (busy) {
            ++i;
            continue;
        }
        // Moved out of the list before anything is deleted, so code that runs during the deletion
        // sees a consistent list. The index stays, as the next tree has moved into this place.
        Graveyard dead = std::move(g);
        g_graveyard.erase(g_graveyard.begin() + (ptrdiff_t)i);
        if (dead.root->widget) {
            static_cast<HostWidget*>(dead.root->widget)->Detach();
            delete dead.root->widget;
        }
        // Records go after the widgets, which were detached from them beforehand.
        for (Window* w : dead.windows)
            delete w;
    }
}

} // namespace winui

using namespace winui;

// ---------------------------------------------------------------------------
// Classes.

namespace {

ATOM AddClass(const char* name, UINT style, WNDPROC proc, int extra, HINSTANCE instance, HBRUSH background,
              HCURSOR cursor, ControlKind kind)
{
    if (!name || !proc || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (g_classes.size() >= 0xBFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->style = style;
    c->proc = proc;
    // Keeps a negative or very large request from reaching the allocation made for each window.
    c->cbWndExtra = std::clamp(extra, 0, 4096);
    c->instance = instance;
    c->background = background;
    c->cursor = cursor;
    c->kind = kind;
    g_classes.push_back(std::move(c));
    // The count is taken after the push, so the first class gets 0xC001.
    return (ATOM)(0xC000 + g_classes.size());
}

} // namespace

namespace winui {
ATOM RegisterStandardClass(const char* name, UINT style, WNDPROC proc, int extra, ControlKind kind)
{
    // Classes stay registered through StopUi, so a second start finds them and reports success.
    if (FindClass(name))
        return 1;
    const ATOM atom = AddClass(name, style, proc, extra, nullptr, nullptr, nullptr, kind);
    if (WindowClass* c = atom ? FindClass(name) : nullptr)
        c->ownScrollBars = kind != ControlKind::Dialog;
    return atom;
}
} // namespace winui

ATOM RegisterClass(const WNDCLASS* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // ControlKind::None marks a class of the program, the only kind that UnregisterClass will give
    // up.
    return AddClass(wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->cbWndExtra, wc->hInstance,
                    wc->hbrBackground, wc->hCursor, ControlKind::None);
}

ATOM RegisterClassEx(const WNDCLASSEX* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AddClass(wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->cbWndExtra, wc->hInstance,
                    wc->hbrBackground, wc->hCursor, ControlKind::None);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    if (!className || IS_INTRESOURCE(className))
        return FALSE;
    WindowClass* c = FindClass(className);
    if (!c || c->kind != ControlKind::None) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        // Only windows still in the table block the call.
        for (auto& [h, w] : g_windows)
            if (w->cls == c) {
                SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
                return FALSE;
            }
    }
    // Kept allocated: destroyed windows waiting to be freed may still point at it.
    c->name = std::string();
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* wc)
{
    if (!className || IS_INTRESOURCE(className) || !wc)
        return FALSE;
    // The standard classes are registered together with the hooks, so a query before the first
    // window is made has to start the layer.
    EnsureUiHooks();
    WindowClass* c = FindClass(className);
    if (!c)
        return FALSE;
    *wc = WNDCLASS{c->style, c->proc, 0, c->cbWndExtra, c->instance, nullptr, c->cursor, c->background, nullptr,
                   className};
    return TRUE;
}

int GetClassName(HWND hwnd, char* className, int maxCount)
{
    Window* w = Live(hwnd);
    if (!w || !className || maxCount <= 0)
        return 0;
    // A longer name is cut to leave room for the terminator, and the cut length is returned.
    int n = std::min<int>((int)w->cls->name.size(), maxCount - 1);
    memcpy(className, w->cls->name.data(), (size_t)n);
    className[n] = 0;
    return n;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    // With no live window there is no record to mark as in use, but the procedure still gets its
    // call.
    if (!w)
        return proc ? proc(hwnd, message, wParam, lParam) : 0;
    return CallProc(w, proc, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// DefWindowProc.


LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        // The name is read from the struct and not from the caller's argument, so a change made by
        // the create hook takes effect. An integer in place of a name is not text and is skipped.
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        if (!w->parent && w->widget)
            w->widget->setWindowTitle(Utf16(w->text));
        // CreateWindowEx gives up on 0, so a procedure that handles this message itself must
        // return nonzero too.
        return TRUE;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text = text ? text : "";
        // Only top-level windows have a title bar to keep in step with the text.
        if (!w->parent && w->widget)
            w->widget->setWindowTitle(Utf16(w->text));
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        // wParam counts the terminator: with "hello" and room for 4, the buffer gets "hel" and the
        // answer is 3.
        size_t n = std::min<size_t>(w->text.size(), (size_t)wParam - 1);
        memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
        return (LRESULT)w->text.size();
    case WM_ERASEBKGND: {
        HBRUSH b = w->cls->background;
        // Zero says that nothing was erased, and the program has to fill the background itself.
        if (!b)
            return 0;
        RECT rc{0, 0, w->widget->width(), w->widget->height()};
        FillRect(reinterpret_cast<HDC>(wParam), &rc, b);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits for itself, so 0xF063 is still SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE && (w->style & WS_SYSMENU))
            Send(w, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFONT:
        w->font = (HFONT)wParam;
        return 0;
    case WM_GETFONT:
        return (LRESULT)w->font;
    case WM_SETREDRAW:
        w->redraw = wParam != 0;
        // Painting was skipped while redraw was off, so the whole window is drawn again.
        if (w->redraw && w->widget)
            w->widget->update();
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCACTIVATE:
        return TRUE; // no frame of its own to repaint; activation goes on
    case WM_MOUSEACTIVATE:
        // A child asks its parent first; a nonzero answer there stands.
        if ((w->style & WS_CHILD) && w->parent) {
            if (LRESULT parentAnswer = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam))
                return parentAnswer;
        }
        return 1; // MA_ACTIVATE
    // The position is in screen coordinates, so it can go up to the parent unchanged.
    case WM_MOUSEWHEEL:
        // Not taken here: the parent gets the turn.
        if ((w->style & WS_CHILD) && w->parent)
            return Send(w->parent, WM_MOUSEWHEEL, wParam, lParam);
        return 0;
    case WM_SETCURSOR: {
        // A child offers it to its parent first; only the window the mouse
        // is in (wParam) sets its class cursor.
        if ((w->style & WS_CHILD) && w->parent && Send(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if ((HWND)wParam != hwnd)
            return FALSE;
        // Read as signed, or HTERROR would come out as 65534 and not as -2.
        short hit = (short)LOWORD(lParam);
        if (hit == HTCLIENT && w->cls->cursor) {
            SetCursor(w->cls->cursor);
            return TRUE;
        }
        if (hit == HTERROR) {
            UINT mouse = HIWORD(lParam);
            if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN)
                MessageBeep(0);
            return FALSE;
        }
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return FALSE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return 0;
    case WM_GETMINMAXINFO:
    case WM_NOTIFY:
    case WM_COMMAND:
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Creation and destruction.

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // Both checks matter: the layer may be running, but on a different thread than the caller's.
    if (!EnsureUiHooks() || !IsUiThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    WindowClass* cls = FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parentWindow = nullptr;
    Window* owner = nullptr;
    if (parent && parent != HWND_MESSAGE) {
        Window* p = Live(parent);
        if (!p) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The same argument means two things: a child gets it as its parent, any other window as
        // its owner. An owner is a top-level window, so a control passed here stands for the
        // window it is in.
        if (style & WS_CHILD)
            parentWindow = p;
        else
            owner = TopLevelOf(p);
    } else if (style & WS_CHILD) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    auto* w = new Window;
    w->threadId = GetCurrentThreadId();
    w->cls = cls;
    w->proc = cls->proc;
    // Left off until the end, so that ShowWindow sees a real change and sends WM_SHOWWINDOW after
    // the window is complete.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    // For a child the menu argument carries the control id that GetDlgItem looks for.
    w->id = (style & WS_CHILD) ? (UINT_PTR)menu : 0;
    w->instance = instance;
    w->parent = parentWindow;
    w->owner = owner;
    w->extra.assign((size_t)cls->cbWndExtra, 0);
    {
        // The handle has to lead to the record before the first message, because the procedure
        // uses it at once.
        std::lock_guard<std::mutex> lock(g_tableMutex);
        w->hwnd = (HWND)g_nextHandle;
        g_nextHandle += 4;
        g_windows[(uintptr_t)w->hwnd] = w;
    }
    // Added at the end of the list, so siblings stay in creation order until SetWindowPos moves
    // one.
    if (parentWindow)
        parentWindow->children.push_back(w);

    Qt::WindowFlags flags = Qt::Widget;
    if (!parentWindow) {
        flags = Qt::Window;
        if ((style & WS_CAPTION) == WS_CAPTION) {
            // CustomizeWindowHint switches off Qt's default title bar buttons, leaving the ones
            // the style asks for.
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (style & WS_SYSMENU)
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (style & WS_MINIMIZEBOX)
                flags |= Qt::WindowMinimizeButtonHint;
            if (style & WS_MAXIMIZEBOX)
                flags |= Qt::WindowMaximizeButtonHint;
        } else {
            flags |= Qt::FramelessWindowHint;
        }
        if (exStyle & WS_EX_TOOLWINDOW)
            flags |= Qt::Tool;
    }
    w->widget = new HostWidget(w, parentWindow ? parentWindow->widget : nullptr, flags);
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 320;
        height = 240;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    w->widget->setGeometry(x, y, width, height);
    // A child without WS_VISIBLE stays hidden when its parent is shown (Qt
    // would show every child not hidden explicitly).
    if (parentWindow)
        w->widget->hide();
    // Matches the size just set, so Qt's resize event finds no difference and posts no second
    // WM_SIZE.
    w->lastSize = QSize(width, height);
    LayoutScrollBars(w);
    if (cls->kind == ControlKind::Button || cls->kind == ControlKind::Static || cls->kind == ControlKind::Edit)
        CreateControlWidget(w);

    // Filled by position: height before width, y before x. The style is the one asked for,
    // WS_VISIBLE included.
    CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, (LONG)style, windowName, className, exStyle};
    // Runs before the first message and may change the struct the procedure is about to see.
    if (g_createHook)
        g_createHook(w->hwnd, &cs);
    HWND hwnd = w->hwnd;
    // Answering 0 stops the creation. The window may also have destroyed itself; DestroyWindow
    // then finds no live handle and only sets the error.
    if (!Send(w, WM_NCCREATE, 0, (LPARAM)&cs) || !Live(hwnd)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Here -1 means failure and 0 success, the reverse of WM_NCCREATE.
    if (Send(w, WM_CREATE, 0, (LPARAM)&cs) == -1 || !Live(hwnd)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    const QSize client = ClientSize(w);
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
    if (!Live(hwnd))
        return nullptr;
    Send(w, WM_MOVE, 0, MAKELPARAM(x, y));
    if (!Live(hwnd))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return Live(hwnd) ? hwnd : nullptr;
}

namespace {

// Lists a window before its children, down through the whole tree.
void Collect(Window* w, std::vector<Window*>& out)
{
    out.push_back(w);
    for (Window* c : w->children)
        Collect(c, out);
}

void SendDestroy(Window* w)
{
    // WM_DESTROY goes from the top down, so a parent can still use its children's handles. The
    // list is copied because a handler may change it.
    Send(w, WM_DESTROY, 0, 0);
    std::vector<Window*> kids = w->children;
    for (Window* c : kids)
        SendDestroy(c);
}

void SendNcDestroy(Window* w)
{
    std::vector<Window*> kids = w->children;
    // The other way round: children finish before their parent, so WM_NCDESTROY is a window's last
    // message and a good place to free data kept for it.
    for (Window* c : kids)
        SendNcDestroy(c);
    Send(w, WM_NCDESTROY, 0, 0);
}

bool Contains(Window* root, HWND h)
{
    // Climbs from the handle up to the root, so the root counts as inside itself.
    Window* w = Lookup(h);
    for (int depth = 0; w && depth < 1000; ++depth, w = w->parent)
        if (w == root)
            return true;
    return false;
}

} // namespace

BOOL DestroyWindow(HWND hwnd)
{
    Window* w = Live(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!IsUiThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A second call, as from a WM_DESTROY handler, succeeds without doing anything.
    if (w->destroying)
        return TRUE;
    // Owned windows go first.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        // Handles are collected under the lock and destroyed after it is released. One of them may
        // take another along, which the repeated lookup notices.
        for (auto& [h, o] : g_windows)
            if (o->owner == w && !o->destroying)
                owned.push_back(o->hwnd);
    }
    for (HWND o : owned)
        DestroyWindow(o);

    std::vector<Window*> all;
    // Collected after the owned windows are gone, as their handlers may have changed this tree.
    Collect(w, all);
    // Marked before any message goes out, which stops input from the widgets and turns nested
    // calls into no-ops.
    for (Window* d : all)
        d->destroying = true;
    w->widget->hide();
    w->style &= ~WS_VISIBLE;
    if (g_focus && Contains(w, g_focus)) {
        Window* f = Lookup(g_focus);
        // Cleared before the message, so GetFocus in the handler no longer names a window that is
        // going away. Capture is handled the same way below.
        g_focus = nullptr;
        if (f)
            Send(f, WM_KILLFOCUS, 0, 0);
    }
    if (g_capture && Contains(w, g_capture)) {
        Window* c = Lookup(g_capture);
        g_capture = nullptr;
        if (c)
            Send(c, WM_CAPTURECHANGED, 0, 0);
    }
    if (g_active == hwnd)
        g_active = nullptr;
    SendDestroy(w);
    SendNcDestroy(w);
    for (Window* d : all) {
        if (d->dialog) {
            d->dialog->ended = true;
            // Deletes the font only if the dialog made it; one supplied by the program stays with
            // the program.
            if (d->dialog->ownsFont && d->dialog->font) {
                DeleteObject(d->dialog->font);
                d->dialog->font = nullptr;
            }
            if (d->dialog->ownedMenu) {
                // The window's own reference goes first, so it can't point at a deleted menu.
                if (d->menu == d->dialog->ownedMenu)
                    d->menu = nullptr;
                DestroyMenu(d->dialog->ownedMenu);
                d->dialog->ownedMenu = nullptr;
            }
            // A modal dialog disables its owner. Doing this here brings the owner back even when
            // the dialog is destroyed without EndDialog.
            if (Window* o = Live(d->dialog->disabledOwner)) {
                d->dialog->disabledOwner = nullptr;
                EnableWindow(o->hwnd, TRUE);
            }
        }
        // From here on Live finds nothing. Device contexts and queued messages go with the window,
        // so neither can reach it later.
        d->destroyed = true;
        DetachWindowDcs(d->hwnd);
        RemoveWindowMessages(d->hwnd);
        if (g_hover == d->hwnd)
            g_hover = nullptr;
        // Taken only for the erase, as EnableWindow above sends messages.
        std::lock_guard<std::mutex> lock(g_tableMutex);
        g_windows.erase((uintptr_t)d->hwnd);
    }
    if (w->parent) {
        auto& sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
        // The graveyard owns the widget now. Left under its parent, it would be deleted a second
        // time with the parent's widget.
        w->widget->setParent(nullptr);
        w->parent = nullptr;
    }
    for (Window* d : all)
        if (d != w && d->widget)
            static_cast<HostWidget*>(d->widget)->Detach();
    static_cast<HostWidget*>(w->widget)->Detach();
    g_graveyard.push_back(Graveyard{w, std::move(all)});
    // Freed at once when no handler of this window is running; otherwise PumpInput tries again
    // later.
    if (w->inUse == 0 && w->qtDepth == 0)
        FreeDestroyedWindows();
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    Window* w = Lookup(hwnd);
    return w && !w->destroyed;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    if (!Lookup(hwnd))
        return 0;
    if (processId)
        *processId = (DWORD)getpid();
    return g_uiThread.load();
}

// ---------------------------------------------------------------------------
// Window words.

namespace {

void ApplyTopLevelFlags(Window* w)
{
    if (w->parent || !w->widget)
        return;
    Qt::WindowFlags flags = w->widget->windowFlags();
    bool on = (w->style & WS_SYSMENU) != 0;
    flags.setFlag(Qt::WindowCloseButtonHint, on);
    flags.setFlag(Qt::WindowSystemMenuHint, on);
    // setWindowFlags hides the widget, so it is called only on a real change, and a visible window
    // is shown again afterwards.
    if (flags == w->widget->windowFlags())
        return;
    bool visible = w->widget->isVisible();
    w->widget->setWindowFlags(flags);
    if (visible)
        w->widget->show();
}

} // namespace

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    Window* w = Live(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->instance;
    // One index serves both links: the parent for a child, the owner for a top-level window.
    case GWLP_HWNDPARENT: return (LONG_PTR)(w->parent ? w->parent->hwnd : w->owner ? w->owner->hwnd : nullptr);
    case GWLP_ID: return (LONG_PTR)w->id;
    // Goes through the signed LONG, so a style with WS_POPUP comes back as a negative number.
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_USERDATA: return w->userData;
    default:
        // The value must fit whole: with 30 extra bytes the last valid offset is 22. memcpy is
        // used because the offset need not be aligned.
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(1413); // ERROR_INVALID_INDEX
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Live(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read first, as the old value is the result and a subclassing program needs the old procedure
    // to pass messages on.
    LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        // A null procedure is ignored, so the window stays usable.
        if (value)
            w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID: w->id = (UINT_PTR)value; break;
    case GWL_STYLE: {
        // Visibility stays as it is; it changes through ShowWindow, which keeps the style and the
        // widget in step.
        DWORD visible = w->style & WS_VISIBLE;
        w->style = ((DWORD)value & ~WS_VISIBLE) | visible;
        ApplyTopLevelFlags(w);
        if (w->control)
            Send(w, WM_USER + 0x7F00, 0, 0); // standard controls refresh from their style
        if (w->widget)
            w->widget->setEnabled(!(w->style & WS_DISABLED));
        break;
    }
    case GWL_EXSTYLE: w->exStyle = (DWORD)value; break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_HWNDPARENT: {
        Window* o = Live(reinterpret_cast<HWND>(value));
        // Changes the owner of a top-level window. A child keeps its parent, which only SetParent
        // replaces.
        if (!w->parent)
            w->owner = o ? TopLevelOf(o) : nullptr;
        break;
    }
    default:
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size())
            memcpy(w->extra.data() + index, &value, sizeof value);
        else
            return 0;
    }
    return old;
}

// ---------------------------------------------------------------------------
// Tree.

HWND GetParent(HWND hwnd)
{
    Window* w = Live(hwnd);
    if (!w)
        return nullptr;
    if (w->parent)
        return w->parent->hwnd;
    // A top-level window answers with its owner, so a dialog finds the window it belongs to this
    // way.
    return w->owner && !w->owner->destroyed ? w->owner->hwnd : nullptr;
}

HWND SetParent(HWND child, HWND newParent)
{
    Window* w = Live(child);
    Window* p = Live(newParent);
    if (!w || (newParent && !p))
        return nullptr;
    HWND old = w->parent ? w->parent->hwnd : nullptr;
    // Refuses a new parent that is the window itself or lies inside it, which would close the tree
    // into a loop.
    for (Window* a = p; a; a = a->parent)
        if (a == w)
            return nullptr;
    if (w->parent) {
        auto& sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    }
    w->parent = p;
    // Qt moves a widget to 0,0 and hides it when its parent changes, so the position is put back
    // and a visible window shown again.
    QRect g = w->widget->geometry();
    if (p) {
        p->children.push_back(w);
        w->widget->setParent(p->widget, Qt::Widget);
    } else {
        w->widget->setParent(nullptr, Qt::Window);
    }
    w->widget->setGeometry(g);
    if (w->style & WS_VISIBLE)
        w->widget->show();
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    Window* w = Live(hwnd);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT: return TopLevelOf(w)->hwnd;
    case GA_ROOTOWNER: {
        Window* r = TopLevelOf(w);
        // Climbs to the top-level window, steps to its owner and climbs again until a window has
        // none.
        for (int depth = 0; r->owner && depth < 1000; ++depth)
            r = TopLevelOf(r->owner);
        return r->hwnd;
    }
    default: return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    Window* w = Live(hwnd);
    if (!w)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->hwnd;
    if (cmd == GW_OWNER)
        return w->owner ? w->owner->hwnd : nullptr;
    // Sibling order is kept for children only, so a top-level window has no neighbours to report.
    if (!w->parent)
        return nullptr;
    auto& sib = w->parent->children;
    auto it = std::find(sib.begin(), sib.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front()->hwnd;
    case GW_HWNDLAST: return sib.back()->hwnd;
    case GW_HWNDNEXT: return it + 1 < sib.end() ? (*(it + 1))->hwnd : nullptr;
    case GW_HWNDPREV: return it > sib.begin() ? (*(it - 1))->hwnd : nullptr;
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    return GetWindow(hwnd, GW_CHILD);
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    Window* p = Live(parent);
    Window* w = Live(hwnd);
    if (!p || !w)
        return FALSE;
    // Starts at the window's own parent, so a window is not its own child.
    for (int depth = 0; w->parent && depth < 1000; ++depth) {
        w = w->parent;
        if (w == p)
            return TRUE;
    }
    return FALSE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    Window* w = Live(dialog);
    if (!w)
        return nullptr;
    for (Window* c : w->children)
        if (c->id == (UINT_PTR)(UINT)id)
            return c->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = Live(hwnd);
    return w && w->parent ? (int)w->id : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    Window* p = Live(parent);
    if (!p || !proc)
        return FALSE;
    std::vector<Window*> all;
    for (Window* c : p->children)
        Collect(c, all);
    // Works on a copy of the handles, as the callback may destroy or reorder windows. Those gone
    // by their turn are skipped, and a FALSE from the callback ends the walk.
    std::vector<HWND> handles;
    for (Window* c : all)
        handles.push_back(c->hwnd);
    for (HWND h : handles)
        if (IsWindow(h) && !proc(h, lParam))
            break;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Show, geometry, state.

BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    bool show = cmdShow != SW_HIDE;
    if (show != (bool)wasVisible) {
        // Sent before the style changes, so the handler still sees the old state, and only when
        // visibility really changes.
        Send(w, WM_SHOWWINDOW, show, 0);
        if (!Live(hwnd))
            return wasVisible;
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        w->eraseNeeded = true;
    }
    if (show) {
        if (cmdShow == SW_SHOWMAXIMIZED)
            w->widget->showMaximized();
        else if (cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINIMIZED || cmdShow == SW_SHOWMINNOACTIVE)
            w->widget->showMinimized();
        else if (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL)
            w->widget->showNormal();
        else
            w->widget->show();
        // The three "no activate" commands leave the active window alone, and a child never
        // becomes it.
        if (!w->parent && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE && cmdShow != SW_SHOWMINNOACTIVE)
            g_active = hwnd;
    } else {
        w->widget->hide();
        // The keyboard must not stay with a hidden window, so the parent gets it, or nobody if
        // there is none.
        if (g_focus && Contains(w, g_focus))
            SetFocus(w->parent ? w->parent->hwnd : nullptr);
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    Window* w = Live(hwnd);
    return w && IsVisibleChain(w);
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = Live(hwnd);
    return w && !w->parent && w->widget->isMinimized();
}

BOOL IsZoomed(HWND hwnd)
{
    Window* w = Live(hwnd);
    return w && !w->parent && w->widget->isMaximized();
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    QRect g = w->widget->geometry();
    // Putting in the present values makes the comparisons below find no change, so no message is
    // sent for that part.
    if (flags & SWP_NOMOVE) {
        x = g.x();
        y = g.y();
    }
    if (flags & SWP_NOSIZE) {
        cx = g.width();
        cy = g.height();
    }
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    bool moved = x != g.x() || y != g.y();
    bool sized = cx != g.width() || cy != g.height();
    if (!(flags & SWP_NOZORDER) && w->parent) {
        auto& sib = w->parent->children;
        auto it = std::find(sib.begin(), sib.end(), w);
        if (it != sib.end()) {
            // The front of the list is the top of the stack, and each branch moves the widget to
            // match. HWND_BOTTOM is 1, below the first handle, so the lookup finds nothing and its
            // own branch takes it.
            Window* after = insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ? nullptr : Live(insertAfter);
            if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
                sib.erase(it);
                sib.insert(sib.begin(), w);
                w->widget->raise();
            } else if (insertAfter == HWND_BOTTOM) {
                sib.erase(it);
                sib.push_back(w);
                w->widget->lower();
            } else if (after && after != w && after->parent == w->parent) {
                sib.erase(it);
                // Searched only now, since the erase has shifted the positions.
                auto pos = std::find(sib.begin(), sib.end(), after);
                sib.insert(pos + 1, w);
                w->widget->stackUnder(after->widget);
            }
        }
    }
    if (moved || sized) {
        // Stored before the widget changes, so its resize event doesn't post a WM_SIZE on top of
        // the one sent below.
        w->lastSize = QSize(cx, cy);
        w->widget->setGeometry(x, y, cx, cy);
        if (sized) {
            w->eraseNeeded = true;
            LayoutScrollBars(w);
        }
        WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
        // The order is WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE. Any of these handlers may destroy
        // the window, which ends the call with TRUE, as the move itself was done.
        Send(w, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
        if (!Live(hwnd))
            return TRUE;
        if (moved)
            Send(w, WM_MOVE, 0, MAKELPARAM(x, y));
        if (sized && Live(hwnd)) {
            const QSize client = ClientSize(w);
            Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
        }
    }
    if (!Live(hwnd))
        return TRUE;
    // Comes last, so the window appears at its new place and size.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    if ((flags & SWP_FRAMECHANGED) && Live(hwnd))
        ApplyTopLevelFlags(w);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Window* w = Live(hwnd);
    if (!w || !rect)
        return FALSE;
    const QSize client = ClientSize(w);
    *rect = RECT{0, 0, client.width(), client.height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    Window* w = Live(hwnd);
    if (!w || !rect)
        return FALSE;
    QPoint p = w->widget->mapToGlobal(QPoint(0, 0));
    *rect = RECT{p.x(), p.y(), p.x() + w->widget->width(), p.y() + w->widget->height()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    Window* w = Live(hwnd);
    if (!w || !point)
        return FALSE;
    QPoint p = w->widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    Window* w = Live(hwnd);
    if (!w || !point)
        return FALSE;
    QPoint p = w->widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    QPoint origin(0, 0);
    if (Window* f = Live(from))
        origin = f->widget->mapToGlobal(QPoint(0, 0));
    QPoint target(0, 0);
    if (Window* t = Live(to))
        target = t->widget->mapToGlobal(QPoint(0, 0));
    // The shift is the distance between the two origins: from a window at 100,50 to one at 30,20
    // it is 70,30, so the point 5,5 becomes 75,35. A null window has the origin 0,0, which is the
    // screen.
    int dx = origin.x() - target.x();
    int dy = origin.y() - target.y();
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(dx, dy);
}

HWND WindowFromPoint(POINT point)
{
    QWidget* widget = QApplication::instance() ? QApplication::widgetAt(point.x, point.y) : nullptr;
    return WindowOfWidget(widget);
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    // Nothing changes and nothing is sent if the state is already right. The result is TRUE if the
    // window was disabled before, not a sign of success.
    if ((bool)enable == !wasDisabled)
        return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    w->widget->setEnabled(enable != 0);
    // A disabled window may not keep the keyboard or the mouse, including when one of its children
    // holds them.
    if (!enable && g_focus && Contains(w, g_focus))
        SetFocus(nullptr);
    if (!enable && g_capture && Contains(w, g_capture))
        ReleaseCapture();
    if (Live(hwnd))
        Send(w, WM_ENABLE, enable != 0, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = Live(hwnd);
    return w && !(w->style & WS_DISABLED);
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        QScreen* s = QApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
        // Used when there is no application or screen to ask, so layout code still gets a usable
        // size.
        if (!s)
            return index == SM_CXSCREEN ? 1024 : 768;
        return index == SM_CXSCREEN ? s->geometry().width() : s->geometry().height();
    }
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CYCAPTION: return 19;
    case SM_CXHSCROLL:
    case SM_CYHSCROLL:
    case SM_CXVSCROLL:
    case SM_CXHTHUMB:
    case SM_CYVTHUMB: return kScrollBarSize;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Text.

BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Goes through the message, so a control or a subclassed window can treat the text its own
    // way. Null counts as empty text.
    return Send(w, WM_SETTEXT, 0, (LPARAM)(text ? text : "")) != 0;
}

int GetWindowText(HWND hwnd, char* text, int maxCount)
{
    Window* w = Live(hwnd);
    if (!text || maxCount <= 0)
        return 0;
    // Terminated first, so the caller reads an empty string even if the window is gone.
    text[0] = 0;
    if (!w)
        return 0;
    return (int)Send(w, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)text);
}

int GetWindowTextLength(HWND hwnd)
{
    Window* w = Live(hwnd);
    return w ? (int)Send(w, WM_GETTEXTLENGTH, 0, 0) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
    HWND h = GetDlgItem(dialog, id);
    return h ? SetWindowText(h, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* text, int maxCount)
{
    HWND h = GetDlgItem(dialog, id);
    if (!h) {
        if (text && maxCount > 0)
            text[0] = 0;
        return 0;
    }
    return (UINT)GetWindowText(h, text, maxCount);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // Enough for the longest result, "-2147483648", which takes 11 characters and the terminator.
    char buffer[16];
    if (isSigned)
        snprintf(buffer, sizeof buffer, "%d", (int)value);
    else
        snprintf(buffer, sizeof buffer, "%u", value);
    return SetDlgItemText(dialog, id, buffer);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    char buffer[64];
    if (translated)
        *translated = FALSE;
    if (!GetDlgItemText(dialog, id, buffer, sizeof buffer))
        return 0;
    const char* p = buffer;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (unsigned)(*p - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however long the text is.
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    while (*p == ' ')
        ++p;
    // Spaces may follow the number but nothing else: " 42 " gives 42 and "42a" fails.
    if (*p)
        return 0;
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" only as
    // unsigned.
    if (isSigned && (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull))
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative number comes back as its two's complement, -5 as 0xFFFFFFFB; the caller casts it
    // to int.
    return negative ? (UINT)(-(long long)v) : (UINT)v;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND h = GetDlgItem(dialog, id);
    return h ? ::SendMessage(h, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND h = GetDlgItem(dialog, id);
    if (!h)
        return FALSE;
    ::SendMessage(h, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND h = GetDlgItem(dialog, id);
    return h ? (UINT)::SendMessage(h, BM_GETCHECK, 0, 0) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    // Ids in the range without a control are skipped, and the width limit keeps a wrong range from
    // looping for ages.
    for (int id = firstId; id <= lastId && id - firstId < 0x10000; ++id)
        if (HWND h = GetDlgItem(dialog, id))
            ::SendMessage(h, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Focus, activation, capture, mouse.

HWND SetFocus(HWND hwnd)
{
    HWND old = Live(g_focus) ? g_focus : nullptr;
    if (!hwnd) {
        g_focus = nullptr;
        if (Window* o = Live(old))
            Send(o, WM_KILLFOCUS, 0, 0);
        return old;
    }
    Window* w = Live(hwnd);
    // A window that is disabled, or sits in a disabled parent, is refused and the focus stays
    // where it was.
    if (!w || !IsEnabledChain(w))
        return nullptr;
    if (old == hwnd)
        return old;
    // Set before the old window is told, so GetFocus inside WM_KILLFOCUS already gives the new
    // one.
    g_focus = hwnd;
    if (Window* o = Live(old))
        Send(o, WM_KILLFOCUS, (WPARAM)hwnd, 0);
    // The handler of WM_KILLFOCUS may have moved the focus on or destroyed this window; then it
    // gets no WM_SETFOCUS.
    if (Live(hwnd) && g_focus == hwnd) {
        Window* top = TopLevelOf(w);
        // Remembered in the top-level dialog and in the direct parent dialog, so a dialog nested
        // in another keeps a place of its own.
        if (top->dialog)
            top->dialog->lastFocus = hwnd;
        if (w->parent && w->parent->dialog)
            w->parent->dialog->lastFocus = hwnd;
        Send(w, WM_SETFOCUS, (WPARAM)old, 0);
    }
    return old;
}

HWND GetFocus()
{
    return Live(g_focus) ? g_focus : nullptr;
}

HWND GetActiveWindow()
{
    return Live(g_active) ? g_active : nullptr;
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    Window* w = Live(hwnd);
    if (!w)
        return old;
    // Only top-level windows are active, so a child stands for the window it is in.
    w = TopLevelOf(w);
    if (old == w->hwnd)
        return old;
    g_active = w->hwnd;
    if (Window* o = Live(old))
        Send(o, WM_ACTIVATE, WA_INACTIVE, (LPARAM)w->hwnd);
    if (Live(w->hwnd)) {
        w->widget->activateWindow();
        Send(w, WM_ACTIVATE, WA_ACTIVE, (LPARAM)old);
    }
    return old;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (!Live(hwnd))
        return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

HWND GetForegroundWindow()
{
    return GetActiveWindow();
}

HWND SetCapture(HWND hwnd)
{
    HWND old = Live(g_capture) ? g_capture : nullptr;
    // An unknown handle leaves the capture as it is; ReleaseCapture is the way to end it.
    if (!Live(hwnd))
        return old;
    g_capture = hwnd;
    if (old && old != hwnd)
        if (Window* o = Live(old))
            Send(o, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = g_capture;
    // Cleared before the message, so GetCapture in the handler already gives null.
    g_capture = nullptr;
    if (Window* o = Live(old))
        Send(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return Live(g_capture) ? g_capture : nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Window* w = Live(track->hwndTrack);
    if (!w)
        return FALSE;
    if (!(track->dwFlags & TME_LEAVE))
        return TRUE;
    if (track->dwFlags & TME_CANCEL) {
        w->trackLeave = false;
        return TRUE;
    }
    w->trackLeave = true;
    // The mouse is already elsewhere, so the notice is posted now; waiting for a leave event would
    // never deliver it.
    if (g_hover != w->hwnd) {
        w->trackLeave = false;
        ::PostMessage(w->hwnd, WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    *point = g_cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    g_cursor = POINT{x, y};
    return TRUE;
}

DWORD GetMessagePos()
{
    // Packed as two 16-bit halves. Read them as signed, since screens left of or above the main
    // one have negative positions.
    return (DWORD)MAKELONG(g_cursor.x, g_cursor.y);
}

LONG GetMessageTime()
{
    return g_lastTime;
}

SHORT GetKeyState(int virtKey)
{
    return virtKey > 0 && virtKey < 256 ? g_keyState[virtKey] : 0;
}

SHORT GetAsyncKeyState(int virtKey)
{
    // Drops the toggle bit: 0x8001 for a held key becomes 0x8000.
    return virtKey > 0 && virtKey < 256 ? (SHORT)(g_keyState[virtKey] & 0x8000) : 0;
}

namespace {
HCURSOR g_cursorHandle = nullptr;
}

// The cursor shows on the widget of the capture window, else of the window
// the mouse was last over; only the UI thread changes what shows.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursorHandle;
    g_cursorHandle = cursor;
    // The handle is remembered for any thread, but widgets may be touched only on the UI thread.
    if (!IsUiThread())
        return old;
    Window* w = Live(g_capture);
    if (!w)
        w = Live(g_mouseWindow);
    if (w && w->widget) {
        // Bitmap cursors share one shape value, so comparing shapes can't tell two of them apart
        // and they are set each time.
        QCursor shown = QtCursorOf(cursor);
        // The same shape again (each mouse move) leaves the widget alone.
        if (!w->widget->testAttribute(Qt::WA_SetCursor) || shown.shape() == Qt::BitmapCursor ||
            w->widget->cursor().shape() != shown.shape())
            w->widget->setCursor(shown);
    }
    return old;
}

BOOL MessageBeep(UINT)
{
    return TRUE;
}

// ---------------------------------------------------------------------------
// Painting.

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Only ever switched on here, so a later call without erase doesn't cancel an earlier request.
    if (erase)
        w->eraseNeeded = true;
    // Recorded even while redraw is off, so the need to paint isn't lost.
    w->surfaceInvalid = true;
    if (!w->redraw)
        return TRUE;
    if (rect)
        w->widget->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    else
        w->widget->update();
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*)
{
    return Live(hwnd) != nullptr;
}

BOOL UpdateWindow(HWND hwnd)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Paints before returning, where InvalidateRect only asks for a paint later. A window hidden
    // by itself or a parent is skipped.
    if (w->redraw && IsVisibleChain(w))
        w->widget->repaint();
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, void*, UINT flags)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(hwnd, update, (flags & RDW_ERASE) != 0);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    if (rect)
        *rect = w->painter ? w->paintRect : RECT{0, 0, 0, 0};
    return w->painter != nullptr;
}

namespace {
HWND g_locked = nullptr;
}

BOOL LockWindowUpdate(HWND hwnd)
{
    // One window at a time: a second lock fails while the first window lives. Null unlocks.
    if (hwnd && g_locked && Live(g_locked))
        return FALSE;
    if (Window* old = Live(g_locked)) {
        // The window is drawn again in full, as changes made under the lock were not shown.
        old->redraw = true;
        old->widget->setUpdatesEnabled(true);
        old->widget->update();
    }
    g_locked = nullptr;
    if (Window* w = Live(hwnd)) {
        w->redraw = false;
        w->widget->setUpdatesEnabled(false);
        g_locked = hwnd;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Rectangles.

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT* rect)
{
    // Zero or negative width or height counts as empty, and so does a null pointer.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL PtInRect(const RECT* rect, POINT p)
{
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b)
        return FALSE;
    // Worked out apart from the output, so out may be the same rectangle as a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(out);
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b)
        return FALSE;
    // An empty rectangle is left out, or joining with 0,0,0,0 would stretch the result to the
    // origin.
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(out);
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    long long p = (long long)number * numerator;
    // Half the denominator's size is added away from zero before the division cuts the rest: 7 * 1
    // / 2 becomes (7 + 1) / 2 = 4, and -7 gives -4.
    long long half = (denominator < 0 ? -denominator : denominator) / 2;
    long long r = (p >= 0) == (denominator > 0) ? (p + (p >= 0 ? half : -half)) / denominator
                                                 : (p + (p >= 0 ? half : -half)) / denominator;
    // The product is exact in 64 bits, but the quotient must still fit the int that is returned.
    if (r > 0x7FFFFFFF || r < -0x7FFFFFFFLL - 1)
        return -1;
    return (int)r;
}
