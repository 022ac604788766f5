// Test hooks for windows: the offscreen application, synthetic input to an
// HWND in client coordinates, grabs to PNG and pumping, one clock for the
// whole layer and the version answer.
#pragma once

#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace winui::test {

// QT_QPA_PLATFORM=offscreen, one QApplication for the process, the layer started.
void EnsureApplication();

// Mouse input through the window's widget, as Qt would deliver it.
void MouseDown(HWND hwnd, int x, int y);
void MouseUp(HWND hwnd, int x, int y);
void MouseMove(HWND hwnd, int x, int y);
void Click(HWND hwnd, int x, int y);
// Leaving the window (Qt's leave event).
void MouseLeave(HWND hwnd);
// Drags the thumb of a window scroll bar (SB_VERT or SB_HORZ) with the
// mouse from where it is to a fraction (0 to 1) of its track, then
// releases it; false without such a bar.
bool DragScrollThumb(HWND hwnd, int bar, double fraction);
// A key press and release sent to hwnd (virtual key; text typed with it).
void Key(HWND hwnd, int vk, bool shift = false, bool control = false);
// Types ANSI text (code page 932) into hwnd as WM_CHAR messages.
void Type(HWND hwnd, const std::string& ansiText);
// Asks Qt to close the top-level window (the close box).
void CloseBox(HWND hwnd);

// Renders the window (paint events run) and saves it as PNG; false on failure.
bool Grab(HWND hwnd, const std::string& pngPath);
// Saves a bitmap as PNG (folders made); false on failure.
bool SaveBitmap(HBITMAP bitmap, const std::string& pngPath);
// The build folder's place for the PNG of a test.
std::string GrabPath(const std::string& name);

// Dispatches every pending message of the thread (bounded), and what the
// window system has queued; returns how many messages.
// A timer of the shortest period (what a timer set at 0 gets, as a page's
// start timer) fires within it too, once for each such timer, whatever the
// speed of the build: on the real clock it is waited for.
int PumpAll();
// Pumps until done() holds (what the window system brings later, such as a
// new window's first paint) or about timeoutMs have passed; done()'s answer.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// One clock for a test: the wall clock (GetSystemTime*, GetLocalTime and the
// date formats given no time), the tick counts and the message queue's clock
// (message times and timers) start at the given instant and move together,
// only through Advance. An optional time zone (a TZ value such as
// "JST-9") is set for the clock's life. The destructor restores the real
// clocks and the time zone. One at a time.
class TestClock {
public:
    explicit TestClock(const SYSTEMTIME& utcStart, const char* timeZone = nullptr, ULONGLONG startTicks = 1000);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // Moves every clock by ms and wakes the queues (timers fall due on the next pump).
    void Advance(ULONGLONG ms);
    ULONGLONG Elapsed() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_zoneChanged = false;
    std::optional<std::string> m_savedZone; // none: TZ was unset
};

// The answer of GetVersionEx/GetVersion for the start-up checks, while the
// object lives: the Windows 98 answer, or any platform and version.
class TestVersion {
public:
    static TestVersion Windows98();
    TestVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build);
    ~TestVersion();
    TestVersion(TestVersion&& other) noexcept;
    TestVersion(const TestVersion&) = delete;
    TestVersion& operator=(const TestVersion&) = delete;

private:
    TestVersion() = default;
    bool m_active = false;
};

} // namespace winui::test
