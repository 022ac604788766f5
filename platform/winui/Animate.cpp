/*
 * Implements an animation control that plays square frames lying side by side in one bitmap strip.
 * ACM_OPEN loads the strip and shows frame 0, and ACM_PLAY sets the range and repeat count and
 * starts a timer. Each tick goes through Step, which advances, starts the range again or stops.
 * Painting reads the current frame from AnimateState, the state shared by the handlers, and a
 * strip must be open before play has any effect.
 */
#include "platform/winui/Animate.h"

#include "platform/winui/ControlsImpl.h"
#include "platform/winui/PaintControl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"

namespace winui {

namespace {

constexpr UINT_PTR kFrameTimer = 1;

struct AnimateState {
    HBITMAP strip = nullptr;
    int side = 0;   // frame width and height
    int frames = 0;
    // -1 means no frame has been chosen, and Paint then draws only the background.
    int frame = -1; // drawn last
    int from = 0;
    int to = 0;
    int repeat = 0; // plays left after this one; -1 without end
    bool playing = false;
};

// Ends playback without sending ACN_STOP, unlike Stop, and frees the strip the state owns. The
// reset at the end makes a second call harmless.
void Close(Window* w, AnimateState& st)
{
    if (st.playing)
        KillTimer(w->hwnd, kFrameTimer);
    st.playing = false;
    if (st.strip)
        DeleteObject(st.strip);
    st = AnimateState{};
}

void Paint(Window* w, AnimateState& st, HDC dc)
{
    RECT client{0, 0, w->widget->width(), w->widget->height()};
    HBRUSH back = (w->style & ACS_TRANSPARENT) ? QueryCtlColor(w, WM_CTLCOLORSTATIC, dc, COLOR_WINDOWTEXT, COLOR_BTNFACE)
                                               : GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &client, back);
    if (!st.strip || st.frame < 0)
        return;
    int x = 0, y = 0;
    if (w->style & ACS_CENTER) {
        x = (client.right - st.side) / 2;
        y = (client.bottom - st.side) / 2;
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, st.strip);
    // Frames lie left to right, so with 32-pixel frames number 3 starts at x = 96.
    BitBlt(dc, x, y, st.side, st.side, memory, st.frame * st.side, 0, SRCCOPY);
    // The strip must leave the memory context before that is deleted, and a bitmap still selected
    // in a context cannot be deleted later.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void ShowFrame(Window* w, AnimateState& st, int frame)
{
    // Stored before the redraw, because Paint takes the frame from the state.
    st.frame = frame;
    RedrawNow(w);
}

void Stop(Window* w, AnimateState& st)
{
    // This check limits ACN_STOP to one per playback, even when ACM_STOP arrives after the last
    // frame.
    if (!st.playing)
        return;
    KillTimer(w->hwnd, kFrameTimer);
    st.playing = false;
    NotifyParent(w, ACN_STOP);
}

void Step(Window* w, AnimateState& st)
{
    if (!st.playing)
        return;
    // With range 0 to 2 and repeat 1, the ticks show 1, 2, 0, 1, 2 after the opening 0; the next
    // one stops, leaving frame 2 visible.
    if (st.frame < st.to) {
        ShowFrame(w, st, st.frame + 1);
        return;
    }
    if (st.repeat == 0) {
        Stop(w, st);
        return;
    }
    // An endless -1 is not counted down, so it never reaches 0.
    if (st.repeat > 0)
        --st.repeat;
    ShowFrame(w, st, st.from);
}

LRESULT CALLBACK AnimateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<AnimateState>(w, message);
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        // Timer and bitmap are released first, while the state that names them still exists.
        Close(w, *st);
        FreeState<AnimateState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so a separate erase would only add flicker.
        return 1;
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { Paint(w, *st, dc); });
    case ACM_OPEN: {
        // The old strip goes before the new one loads, so a failed open leaves the control empty.
        Close(w, *st);
        if (!lParam) {
            RedrawNow(w);
            return TRUE;
        }
        HBITMAP strip = LoadBitmap((HINSTANCE)wParam, (LPCSTR)lParam);
        BITMAP info{};
        // The height is the frame side, so a strip narrower than its height holds no full frame. A
        // 160 by 32 strip gives 5 frames.
        if (!strip || !GetObject(strip, sizeof info, &info) || info.bmHeight <= 0 || info.bmWidth < info.bmHeight) {
            if (strip)
                DeleteObject(strip);
            return FALSE;
        }
        st->strip = strip;
        st->side = info.bmHeight;
        st->frames = info.bmWidth / info.bmHeight;
        ShowFrame(w, *st, 0);
        // End frame FFFFh reads as -1, the last frame, and count -1 repeats without end.
        if (w->style & ACS_AUTOPLAY)
            AnimateProc(hwnd, ACM_PLAY, (WPARAM)-1, MAKELONG(0, 0xFFFF));
        return TRUE;
    }
    case ACM_PLAY: {
        if (!st->strip)
            return FALSE;
        const int last = st->frames - 1;
        int from = (short)LOWORD(lParam), to = (short)HIWORD(lParam);
        if (to < 0 || to > last)
            to = last;
        if (from < 0 || from > to)
            from = 0;
        st->from = from;
        st->to = to;
        // Casting through UINT makes -1 recognisable whether or not it was widened to 64 bits. A
        // count of 3 leaves 2 plays after this one.
        st->repeat = (int)(UINT)wParam == -1 ? -1 : (int)(UINT)wParam - 1;
        // A play command during playback restarts the range without a second ACN_START.
        const bool wasPlaying = st->playing;
        st->playing = true;
        ShowFrame(w, *st, from);
        SetTimer(hwnd, kFrameTimer, kAnimationFrameMs, nullptr);
        if (!wasPlaying)
            NotifyParent(w, ACN_START);
        return TRUE;
    }
    case ACM_STOP:
        Stop(w, *st);
        return TRUE;
    case ACM_ISPLAYING:
        return st->playing;
    case WM_TIMER:
        if (wParam == kFrameTimer)
            Step(w, *st);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

bool GetAnimationState(HWND control, AnimationState& out)
{
    Window* w = Live(control);
    // The class name is checked first because other controls keep a different type of state.
    auto* st = w && w->cls && w->cls->name == ANIMATE_CLASS ? StateOf<AnimateState>(w) : nullptr;
    if (!st)
        return false;
    out.frame = st->frame;
    out.frames = st->frames;
    out.playing = st->playing;
    return true;
}

void RegisterAnimateClass()
{
    // The redraw styles repaint the whole control on resizing, which a centred frame needs because
    // its position changes.
    RegisterStandardClass(ANIMATE_CLASS, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, AnimateProc, sizeof(void*),
                          ControlKind::None);
}

} // namespace winui
