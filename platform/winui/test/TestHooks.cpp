#include "platform/winui/test/TestHooks.h"

#include "platform/win32/SystemInfo.h"
#include "platform/win32/Time.h"
#include "platform/winui/DcImpl.h"
#include "platform/winui/ScrollBar.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace winui::test {

namespace {

int g_argc = 1;
char g_arg0[] = "gui-tests";
char* g_argv[] = {g_arg0, nullptr};

void SendMouse(HWND hwnd, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return;
    QPointF local(x, y);
    QPointF global = w->mapToGlobal(local.toPoint());
    QMouseEvent e(type, local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

int QtKeyOf(int vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    default: return Qt::Key_unknown;
    }
}

QString TextOf(int vk, bool shift)
{
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar(shift ? vk : vk + 32));
    if (vk >= '0' && vk <= '9')
        return QString(QChar(vk));
    switch (vk) {
    case VK_BACK: return QStringLiteral("\b");
    case VK_TAB: return QStringLiteral("\t");
    case VK_RETURN: return QStringLiteral("\r");
    case VK_ESCAPE: return QString(QChar(0x1B));
    case VK_SPACE: return QStringLiteral(" ");
    default: return QString();
    }
}

} // namespace

void EnsureApplication()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance())
        new QApplication(g_argc, g_argv);
    EnsureUiHooks();
}

bool DragScrollThumb(HWND hwnd, int bar, double fraction)
{
    auto* sb = qobject_cast<QScrollBar*>(ScrollBarWidget(hwnd, bar));
    if (!sb)
        return false;
    auto subRect = [sb](QStyle::SubControl part) {
        QStyleOptionSlider option;
        option.initFrom(sb);
        option.orientation = sb->orientation();
        option.minimum = sb->minimum();
        option.maximum = sb->maximum();
        option.sliderPosition = sb->sliderPosition();
        option.sliderValue = sb->value();
        option.singleStep = sb->singleStep();
        option.pageStep = sb->pageStep();
        return sb->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, sb);
    };
    const QRect thumb = subRect(QStyle::SC_ScrollBarSlider);
    const QRect groove = subRect(QStyle::SC_ScrollBarGroove);
    const bool vertical = sb->orientation() == Qt::Vertical;
    const int span = (vertical ? groove.height() - thumb.height() : groove.width() - thumb.width());
    const int along = (vertical ? groove.top() : groove.left()) + (int)(span * fraction) +
                      (vertical ? thumb.height() : thumb.width()) / 2;
    const QPoint from = thumb.center();
    const QPoint to = vertical ? QPoint(from.x(), along) : QPoint(along, from.y());
    auto send = [sb](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QPointF local(at);
        QMouseEvent e(type, local, local, sb->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(sb, &e);
    };
    QPointer<QScrollBar> alive(sb);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    if (alive)
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (alive)
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    return true;
}

void MouseDown(HWND hwnd, int x, int y)
{
    SendMouse(hwnd, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
}

void MouseUp(HWND hwnd, int x, int y)
{
    SendMouse(hwnd, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
}

void MouseMove(HWND hwnd, int x, int y)
{
    SendMouse(hwnd, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
}

void Click(HWND hwnd, int x, int y)
{
    MouseDown(hwnd, x, y);
    MouseUp(hwnd, x, y);
}

void MouseLeave(HWND hwnd)
{
    if (QWidget* w = WidgetOf(hwnd)) {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

void Key(HWND hwnd, int vk, bool shift, bool control)
{
    Window* target = Live(hwnd);
    if (!target)
        return;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    if (shift)
        mods |= Qt::ShiftModifier;
    if (control)
        mods |= Qt::ControlModifier;
    int key = QtKeyOf(vk);
    if (key == Qt::Key_Tab && shift)
        key = Qt::Key_Backtab;
    QString text = control ? QString() : TextOf(vk, shift);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    PostKeyInput(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    PostKeyInput(target, &release);
}

void Type(HWND hwnd, const std::string& ansiText)
{
    for (unsigned char c : ansiText)
        ::PostMessage(hwnd, WM_CHAR, c, 1);
}

void CloseBox(HWND hwnd)
{
    if (QWidget* w = WidgetOf(hwnd)) {
        QCloseEvent e;
        QCoreApplication::sendEvent(w, &e);
    }
}

bool Grab(HWND hwnd, const std::string& pngPath)
{
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return false;
    QPixmap p = w->grab();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(pngPath).parent_path(), ec);
    return p.save(QString::fromStdString(pngPath), "PNG");
}

bool SaveBitmap(HBITMAP bitmap, const std::string& pngPath)
{
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP)
        return false;
    winui::FlushBitmap(bitmap);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(pngPath).parent_path(), ec);
    return winui::GdiCast<HBITMAP__>(bitmap)->image.save(QString::fromStdString(pngPath), "PNG");
}

std::string GrabPath(const std::string& name)
{
#ifdef CORVESSA_BINARY_DIR
    return std::string(CORVESSA_BINARY_DIR) + "/gui-grabs/" + name + ".png";
#else
    return "gui-grabs/" + name + ".png";
#endif
}

int PumpAll()
{
    // What the window system has queued (a window's first expose, a resize)
    // comes in first: the message pump collects it at most once a
    // millisecond, and a test may pump again sooner than that.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    MSG msg;
    int n = 0;
    std::vector<std::pair<HWND, UINT_PTR>> waited;
    for (;;) {
        for (; n < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage((int)msg.wParam);
                return n;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (n >= 100000 || IsFakeMessageClockForTest())
            return n;
        std::optional<TimerStateForTest> next;
        for (const TimerStateForTest& t : ThreadTimersForTest()) {
            if (t.elapse > USER_TIMER_MINIMUM ||
                std::find(waited.begin(), waited.end(), std::make_pair(t.hwnd, t.id)) != waited.end())
                continue;
            if (!next || t.due < next->due)
                next = t;
        }
        if (!next)
            return n;
        waited.emplace_back(next->hwnd, next->id);
        const ULONGLONG now = GetMessageClock();
        if (next->due > now)
            Sleep((DWORD)std::min<ULONGLONG>(next->due - now, USER_TIMER_MINIMUM));
    }
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The real clock: a test's own clock may stand still.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        PumpAll();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        Sleep(1);
    }
}

} // namespace winui::test

// fontconfig keeps its configuration cache for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace winui::test {

struct TestClock::State {
    FILETIME start{};
    ULONGLONG startTicks = 0;
    std::atomic<ULONGLONG> elapsed{0};
};

TestClock::TestClock(const SYSTEMTIME& utcStart, const char* timeZone, ULONGLONG startTicks)
    : m_state(std::make_shared<State>())
{
    if (!SystemTimeToFileTime(&utcStart, &m_state->start))
        m_state->start = FILETIME{};
    m_state->startTicks = startTicks;
    std::shared_ptr<State> state = m_state;
    SetSystemClockForTest([state] {
        return QuadToFileTime(FileTimeToQuad(state->start) + state->elapsed.load() * 10000);
    });
    SetTickClockForTest([state] { return state->startTicks + state->elapsed.load(); });
    UseFakeMessageClockForTest(startTicks);
    if (timeZone) {
        if (const char* old = std::getenv("TZ"))
            m_savedZone = std::string(old);
        m_zoneChanged = true;
        setenv("TZ", timeZone, 1);
        tzset();
    }
}

TestClock::~TestClock()
{
    SetSystemClockForTest({});
    SetTickClockForTest({});
    UseRealMessageClockForTest();
    if (m_zoneChanged) {
        if (m_savedZone)
            setenv("TZ", m_savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
}

void TestClock::Advance(ULONGLONG ms)
{
    m_state->elapsed.fetch_add(ms);
    AdvanceMessageClockForTest(ms);
}

ULONGLONG TestClock::Elapsed() const
{
    return m_state->elapsed.load();
}

TestVersion TestVersion::Windows98()
{
    SetWindows98VersionForTest();
    TestVersion v;
    v.m_active = true;
    return v;
}

TestVersion::TestVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build) : m_active(true)
{
    SetVersionForTest(platformId, major, minor, build);
}

TestVersion::TestVersion(TestVersion&& other) noexcept : m_active(other.m_active)
{
    other.m_active = false;
}

TestVersion::~TestVersion()
{
    if (m_active)
        ResetVersionForTest();
}

} // namespace winui::test
