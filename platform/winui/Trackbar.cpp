// The trackbar: a thumb on a channel between a minimum and a maximum, moved
// by the mouse and the keys; every move by the user is told to the parent
// as WM_HSCROLL (WM_VSCROLL when vertical) with the control's handle.
#include "platform/winui/ControlsImpl.h"
#include "platform/winui/PaintControl.h"
#include "platform/winui/UiLayer.h"

#include <algorithm>

namespace winui {

namespace {

constexpr int kThumbLength = 11; // along the channel
constexpr int kMargin = kThumbLength / 2 + 3;

struct TrackbarState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int ticFrequency = 1;
    int lineSize = 1;
    int pageSize = 20;
    bool dragging = false;
};

bool Vertical(const Window* w)
{
    return (w->style & TBS_VERT) != 0;
}

int Length(const Window* w)
{
    return Vertical(w) ? w->widget->height() : w->widget->width();
}

int Thickness(const Window* w)
{
    return Vertical(w) ? w->widget->width() : w->widget->height();
}

// Pixel along the channel of a position.
int PixelOf(const Window* w, const TrackbarState& st, int pos)
{
    const int span = std::max(1, Length(w) - 2 * kMargin);
    if (st.high <= st.low)
        return kMargin;
    return kMargin + (int)((long long)(pos - st.low) * span / (st.high - st.low));
}

// Position nearest to a pixel along the channel.
int PositionAt(const Window* w, const TrackbarState& st, int pixel)
{
    const int span = std::max(1, Length(w) - 2 * kMargin);
    if (st.high <= st.low)
        return st.low;
    long long offset = std::clamp(pixel - kMargin, 0, span);
    return st.low + (int)((offset * (st.high - st.low) + span / 2) / span);
}

int Clamp(const TrackbarState& st, long long pos)
{
    return (int)std::clamp<long long>(pos, st.low, std::max(st.low, st.high));
}

RECT ThumbRect(const Window* w, const TrackbarState& st)
{
    const int at = PixelOf(w, st, st.pos);
    const int thick = Thickness(w);
    const int across = std::max(6, thick / 2);
    const int top = std::max(0, thick / 2 - across / 2 - 2);
    if (Vertical(w))
        return RECT{top, at - kThumbLength / 2, top + across, at + kThumbLength / 2 + 1};
    return RECT{at - kThumbLength / 2, top, at + kThumbLength / 2 + 1, top + across};
}

void Paint(Window* w, const TrackbarState& st, HDC dc)
{
    RECT client{0, 0, w->widget->width(), w->widget->height()};
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT thumb = ThumbRect(w, st);
    const int middle = Vertical(w) ? (thumb.left + thumb.right) / 2 : (thumb.top + thumb.bottom) / 2;
    const int length = Length(w);
    RECT channel = Vertical(w) ? RECT{middle - 2, kMargin - 2, middle + 2, length - kMargin + 2}
                               : RECT{kMargin - 2, middle - 2, length - kMargin + 2, middle + 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    if (!(w->style & TBS_NOTICKS) && st.high > st.low) {
        HBRUSH tick = GetSysColorBrush(COLOR_BTNTEXT);
        const int step = std::max(1, st.ticFrequency);
        const int edge = Vertical(w) ? thumb.right + 2 : thumb.bottom + 2;
        for (long long p = st.low; p <= st.high; p += step) {
            int at = PixelOf(w, st, (int)p);
            RECT mark = Vertical(w) ? RECT{edge, at, edge + 4, at + 1} : RECT{at, edge, at + 1, edge + 4};
            FillRect(dc, &mark, tick);
        }
    }
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, st.dragging ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

// A move by the user: the new position, then the parent's scroll message.
void Notify(Window* w, TrackbarState& st, int code, long long to)
{
    HWND self = w->hwnd;
    int old = st.pos;
    st.pos = Clamp(st, to);
    if (st.pos != old)
        RedrawNow(w);
    if (!Live(self) || !w->parent)
        return;
    WORD thumbPos = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? (WORD)st.pos : 0;
    ::SendMessage(w->parent->hwnd, Vertical(w) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, thumbPos), (LPARAM)self);
}

void EndTrack(Window* w, TrackbarState& st)
{
    Notify(w, st, TB_ENDTRACK, st.pos);
}

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<TrackbarState>(w, message);
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    auto setRange = [&](long long low, long long high, BOOL redraw) {
        st->low = (int)low;
        st->high = (int)high;
        st->pos = Clamp(*st, st->pos);
        st->pageSize = std::max(1, (st->high - st->low) / 5);
        if (redraw)
            RedrawNow(w);
    };
    switch (message) {
    case WM_NCDESTROY:
        FreeState<TrackbarState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { Paint(w, *st, dc); });
    case WM_ENABLE:
    case kRefreshStyle:
        RedrawNow(w);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case TBM_GETPOS:
        return st->pos;
    case TBM_GETRANGEMIN:
        return st->low;
    case TBM_GETRANGEMAX:
        return st->high;
    case TBM_SETPOS: {
        int old = st->pos;
        st->pos = Clamp(*st, (int)lParam);
        if (wParam && st->pos != old)
            RedrawNow(w);
        return 0;
    }
    case TBM_SETRANGE:
        setRange((short)LOWORD(lParam), (short)HIWORD(lParam), (BOOL)wParam);
        return 0;
    case TBM_SETRANGEMIN:
        setRange((int)lParam, st->high, (BOOL)wParam);
        return 0;
    case TBM_SETRANGEMAX:
        setRange(st->low, (int)lParam, (BOOL)wParam);
        return 0;
    case TBM_SETTICFREQ:
        st->ticFrequency = std::max(1, (int)wParam);
        RedrawNow(w);
        return 0;
    case TBM_SETPAGESIZE: {
        int old = st->pageSize;
        st->pageSize = (int)lParam;
        return old;
    }
    case TBM_GETPAGESIZE:
        return st->pageSize;
    case TBM_SETLINESIZE: {
        int old = st->lineSize;
        st->lineSize = (int)lParam;
        return old;
    }
    case TBM_GETLINESIZE:
        return st->lineSize;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        if (!Live(hwnd))
            return 0;
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        const int along = Vertical(w) ? y : x;
        RECT thumb = ThumbRect(w, *st);
        POINT p{x, y};
        if (PtInRect(&thumb, p)) {
            st->dragging = true;
            SetCapture(hwnd);
            RedrawNow(w);
            return 0;
        }
        // A click on the channel pages toward it.
        const bool before = along < PixelOf(w, *st, st->pos);
        Notify(w, *st, before ? TB_PAGEUP : TB_PAGEDOWN,
               (long long)st->pos + (before ? -st->pageSize : st->pageSize));
        if (Live(hwnd))
            EndTrack(w, *st);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (st->dragging) {
            const int along = Vertical(w) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
            int to = PositionAt(w, *st, along);
            if (to != st->pos)
                Notify(w, *st, TB_THUMBTRACK, to);
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->dragging) {
            st->dragging = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (!Live(hwnd))
                return 0;
            Notify(w, *st, TB_THUMBPOSITION, st->pos);
            if (Live(hwnd))
                EndTrack(w, *st);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (st->dragging) {
            st->dragging = false;
            RedrawNow(w);
        }
        return 0;
    case WM_KEYDOWN: {
        int code = -1;
        long long to = st->pos;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP: code = TB_LINEUP; to -= st->lineSize; break;
        case VK_RIGHT:
        case VK_DOWN: code = TB_LINEDOWN; to += st->lineSize; break;
        case VK_PRIOR: code = TB_PAGEUP; to -= st->pageSize; break;
        case VK_NEXT: code = TB_PAGEDOWN; to += st->pageSize; break;
        case VK_HOME: code = TB_TOP; to = st->low; break;
        case VK_END: code = TB_BOTTOM; to = st->high; break;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
        }
        Notify(w, *st, code, to);
        return 0;
    }
    case WM_KEYUP:
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END: EndTrack(w, *st); return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
        }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

void RegisterTrackbarClass()
{
    RegisterStandardClass(TRACKBAR_CLASS, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, TrackbarProc, sizeof(void*),
                          ControlKind::None);
}

} // namespace winui
