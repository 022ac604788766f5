// The scroll state machine of the render windows: content size, positions
// and ranges, the standard scroll bars (range 0-100, the page the visible
// share in percent), the wheel and scrolling by dragging.
#include "html/HtmlRenderer.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/ScrollBar.h"
#include "platform/winui/WinUser.h"

#include <cstdlib>

namespace {

// Where a drag scroll began; one pair for the whole process.
int g_dragOriginX = 0;
int g_dragOriginY = 0;

// Compares before narrowing, so a value beyond the range of int is clamped and not cut off.
int Clamp(long long value, int low, int high)
{
    return value < low ? low : value > high ? high : (int)value;
}

// The bar's thumb for a position: position * scale / range, plus 1 above 0.
void ShowThumb(HWND window, int bar, int position, int scale, int range)
{
    if (range == 0)
        return;
    // The plus 1 lets the thumb reach its end: a page of 25 on a bar of 0 to 100 leaves positions
    // up to 76, and with the scale of 75, position 300 of range 300 gives 75 + 1.
    const int thumb = (int)((long long)position * scale / range) + (position > 0 ? 1 : 0);
    SetScrollPos(window, bar, thumb, TRUE);
}

} // namespace

// The array holds pointers to separately allocated states, so a returned pointer survives the
// array's growth. It ends with DropStates or with the teardown call of ScrollMessage.
CHtmlScrollState* CHtmlRenderer::FindState(HWND window, bool create)
{
    for (int i = 0; i < m_scrollStateCount; ++i)
        if (m_scrollStates[i]->m_window == window)
            return m_scrollStates[i];
    return create ? AppendState(window) : nullptr;
}

CHtmlScrollState* CHtmlRenderer::AppendState(HWND window)
{
    auto** grown =
        static_cast<CHtmlScrollState**>(realloc(m_scrollStates, sizeof(CHtmlScrollState*) * (m_scrollStateCount + 1)));
    if (!grown)
        return nullptr;
    m_scrollStates = grown;
    auto* state = new CHtmlScrollState{};
    state->m_window = window;
    state->m_hLine = state->m_vLine = 10;
    m_scrollStates[m_scrollStateCount++] = state;
    return state;
}

// Closes the gaps in place and keeps the order. Every match goes, because WM_CREATE appends a
// state without looking for an existing one.
void CHtmlRenderer::DropStates(HWND window)
{
    int kept = 0;
    for (int i = 0; i < m_scrollStateCount; ++i) {
        if (m_scrollStates[i]->m_window == window)
            delete m_scrollStates[i];
        else
            m_scrollStates[kept++] = m_scrollStates[i];
    }
    m_scrollStateCount = kept;
}

// Sets the visible share in percent and returns the thumb scale, 100 - page. Holding the page
// within 1 to 99 holds the scale there too, so a scale of 0 means that no page was set yet.
int CHtmlRenderer::SetScrollPage(HWND window, int bar, int page)
{
    if (page < 1)
        page = 1;
    if (page > 99)
        page = 99;
    SCROLLINFO info{sizeof info, SIF_PAGE, 0, 0, (UINT)page, 0, 0};
    SetScrollInfo(window, bar, &info, FALSE);
    return 100 - page;
}

// Works out ranges and bars for a client size. m_busy turns nested calls away: showing or hiding a
// bar changes the client area, and the WM_SIZE for it arrives while this still runs.
void CHtmlRenderer::SizeState(CHtmlScrollState* s, int clientWidth, int clientHeight)
{
    if (s->m_busy)
        return;
    s->m_busy = 1;
    const HWND window = s->m_window;
    const int oldH = s->m_hRange, oldV = s->m_vRange;
    // The client size excludes bars that are already showing, so their thickness is added back to
    // start from the area without bars.
    int w = clientWidth + (oldV != 0 ? GetSystemMetrics(SM_CXHTHUMB) : 0);
    int h = clientHeight + (oldH != 0 ? GetSystemMetrics(SM_CYVTHUMB) : 0);
    bool firstH = true, firstV = true;
    // Two passes, since one bar takes room from the other direction. With metrics of 16, a client
    // of 640 by 400 and content of 630 by 1000, the first pass finds the width sufficient, sets
    // m_vRange to 600 and cuts w to 624. The second finds m_hRange 6, h 384 and m_vRange 616. The
    // first flags make each thickness count once.
    for (int pass = 0; pass < 2; ++pass) {
        if (w < s->m_contentWidth) {
            s->m_hRange = s->m_contentWidth - w;
            if (firstH) {
                h -= GetSystemMetrics(SM_CXHTHUMB);
                firstH = false;
            }
        } else {
            s->m_hRange = 0;
        }
        if (h < s->m_contentHeight) {
            s->m_vRange = s->m_contentHeight - h;
            if (firstV) {
                w -= GetSystemMetrics(SM_CYVTHUMB);
                firstV = false;
            }
        } else {
            s->m_vRange = 0;
        }
    }
    // The line scroll clamps the position to the new range and moves the
    // content with it; the window may go in the messages sent.
    if (s->m_hPos > s->m_hRange) {
        // At position 50 with a new range of 20, the handler sets the position to 20 and moves the
        // content by 30.
        SendMessage(window, WM_HSCROLL, SB_LINERIGHT, 0);
        // Without a state for the window, s has been deleted, so nothing of it may be touched, not
        // even m_busy.
        if (!FindState(window, false)) return;
        // Keeps the position within the range even when the window's procedure did not pass the
        // message to ScrollMessage.
        s->m_hPos = s->m_hRange;
    }
    if (s->m_vPos > s->m_vRange) {
        SendMessage(window, WM_VSCROLL, SB_LINEDOWN, 0);
        if (!FindState(window, false)) return;
        s->m_vPos = s->m_vRange;
    }
    if ((oldH == 0) != (s->m_hRange == 0)) {
        SetScrollPos(window, SB_HORZ, 0, TRUE);
        ShowScrollBar(window, SB_HORZ, s->m_hRange != 0);
        if (!FindState(window, false)) return;
    }
    if ((oldV == 0) != (s->m_vRange == 0)) {
        SetScrollPos(window, SB_VERT, 0, TRUE);
        ShowScrollBar(window, SB_VERT, s->m_vRange != 0);
        if (!FindState(window, false)) return;
    }
    // A width of 640 for content of 1000 makes a page of 64 and a scale of 36.
    if (s->m_contentWidth != 0 && s->m_hRange != 0)
        s->m_hThumbScale = SetScrollPage(window, SB_HORZ, (int)((long long)w * 100 / s->m_contentWidth));
    if (s->m_contentHeight != 0 && s->m_vRange != 0)
        s->m_vThumbScale = SetScrollPage(window, SB_VERT, (int)((long long)h * 100 / s->m_contentHeight));
    s->m_busy = 0;
}

// Positive values move the content right and down, as when the position falls. The receiver of
// HTML_CONTENT_MOVED may destroy the window and with it s; hence the local copy of the handle, and
// callers look the state up again before they use it.
void CHtmlRenderer::MoveContent(CHtmlScrollState* s, int dx, int dy)
{
    const HWND window = s->m_window;
    SendMessage(window, HTML_CONTENT_MOVED, (WPARAM)(LONG_PTR)dx, (LPARAM)dy);
    ScrollWindow(window, dx, dy, nullptr, nullptr);
}

LRESULT CHtmlRenderer::ScrollMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A call with no window and zeros throughout is the teardown that frees the states of all
    // windows.
    if (!window && message == 0 && wParam == 0 && lParam == 0) {
        for (int i = 0; i < m_scrollStateCount; ++i)
            delete m_scrollStates[i];
        free(m_scrollStates);
        m_scrollStates = nullptr;
        m_scrollStateCount = 0;
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        AppendState(window);
        return 0;
    // Answered before FindState, which would create a state for a window that has none.
    case WM_DESTROY:
        return 0;
    case WM_NCDESTROY:
        // A later window may get the same handle: its state starts afresh.
        DropStates(window);
        return 0;
    default: break;
    }
    CHtmlScrollState* s = FindState(window, true);
    if (!s)
        return 0;
    switch (message) {
    case WM_SIZE:
        SizeState(s, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const int code = LOWORD(wParam);
        // A non-zero lParam names a scroll bar control, so the message is not from the window's
        // own bars.
        if (code == SB_ENDSCROLL || lParam != 0)
            return 0;
        const bool horizontal = message == WM_HSCROLL;
        RECT client{0, 0, 0, 0};
        GetClientRect(window, &client);
        int& position = horizontal ? s->m_hPos : s->m_vPos;
        const int range = horizontal ? s->m_hRange : s->m_vRange;
        const int scale = horizontal ? s->m_hThumbScale : s->m_vThumbScale;
        const int line = horizontal ? s->m_hLine : s->m_vLine;
        const int pageSize = horizontal ? client.right : client.bottom;
        // The distance the content moves; the position changes by its opposite. The clamps below
        // hold position - delta within 0 to range: a page up of 400 at position 100 is cut to 100.
        long long delta = 0;
        switch (code) {
        case SB_LINEUP: delta = line; break;
        case SB_LINEDOWN: delta = -line; break;
        case SB_PAGEUP: delta = pageSize; break;
        case SB_PAGEDOWN: delta = -pageSize; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // Until the content overflows there is no scale to go by.
            if (scale != 0)
                delta = position - (long long)range * HIWORD(wParam) / scale;
            break;
        default: break;
        }
        if (position - delta < 0)
            delta = position;
        if (position - delta > range)
            delta = position - range;
        position -= (int)delta;
        if (horizontal)
            MoveContent(s, (int)delta, 0);
        else
            MoveContent(s, 0, (int)delta);
        if (!(s = FindState(window, false)))
            return 0;
        ShowThumb(window, horizontal ? SB_HORZ : SB_VERT, horizontal ? s->m_hPos : s->m_vPos, scale, range);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // The wheel's delta is in the high word, so its sign is the sign of the low 32 bits. A
        // message scrolls three lines whatever the size of its delta, 30 pixels with the default
        // line of 10.
        const WPARAM code = (int32_t)wParam < 0 ? SB_LINEDOWN : SB_LINEUP;
        for (int i = 0; i < 3; ++i)
            SendMessage(window, WM_VSCROLL, code, 0);
        SendMessage(window, WM_VSCROLL, SB_ENDSCROLL, 0);
        return 0;
    }
    case WM_LBUTTONDOWN:
        g_dragOriginX = (short)LOWORD(lParam);
        g_dragOriginY = (short)HIWORD(lParam);
        SetCapture(window);
        s->m_drag = 1;
        return 0;
    case WM_MOUSEMOVE: {
        if (GetCapture() != window || !s->m_drag)
            return 0;
        const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
        long long dx = (long long)g_dragOriginX - x, dy = (long long)g_dragOriginY - y;
        if (s->m_hPos + dx > s->m_hRange)
            dx = s->m_hRange - s->m_hPos;
        else if (s->m_hPos + dx < 0)
            dx = -s->m_hPos;
        if (s->m_vPos + dy > s->m_vRange)
            dy = s->m_vRange - s->m_vPos;
        else if (s->m_vPos + dy < 0)
            dy = -s->m_vPos;
        s->m_hPos += (int)dx;
        s->m_vPos += (int)dy;
        MoveContent(s, (int)-dx, (int)-dy);
        if (!(s = FindState(window, false)))
            return 0;
        ShowThumb(window, SB_HORZ, s->m_hPos, s->m_hThumbScale, s->m_hRange);
        ShowThumb(window, SB_VERT, s->m_vPos, s->m_vThumbScale, s->m_vRange);
        // The origin follows by the distance really scrolled. Origin 200, pointer 150, position 0
        // and range 30 give a dx of 30 instead of 50 and an origin of 170, so the content starts
        // back once the pointer passes 170 again.
        g_dragOriginX -= (int)dx;
        g_dragOriginY -= (int)dy;
        SendMessage(window, WM_VSCROLL, SB_ENDSCROLL, 0);
        return 0;
    }
    case WM_LBUTTONUP:
        if (GetCapture() == window)
            ReleaseCapture();
        // Releasing the capture sends WM_CAPTURECHANGED at once, and the window may go while
        // handling it.
        if ((s = FindState(window, false)))
            s->m_drag = 0;
        return 0;
    case WM_CAPTURECHANGED:
        s->m_drag = 0;
        return 0;
    case HTML_SET_CONTENT_SIZE: {
        s->m_contentWidth = (int)wParam;
        s->m_contentHeight = (int)lParam;
        RECT client{0, 0, 0, 0};
        GetClientRect(window, &client);
        SizeState(s, client.right, client.bottom);
        return 0;
    }
    case HTML_SET_HSCROLL:
    case HTML_SET_VSCROLL: {
        const bool horizontal = message == HTML_SET_HSCROLL;
        int& position = horizontal ? s->m_hPos : s->m_vPos;
        const int range = horizontal ? s->m_hRange : s->m_vRange;
        const int scale = horizontal ? s->m_hThumbScale : s->m_vThumbScale;
        if (scale == 0 || range == 0)
            return 0;
        const int old = position;
        position = Clamp((long long)lParam, 0, range);
        ShowThumb(window, horizontal ? SB_HORZ : SB_VERT, position, scale, range);
        // Going from position 345 to 0 gives 345: the content comes down by what the position
        // lost.
        const int moved = old - position;
        MoveContent(s, horizontal ? moved : 0, horizontal ? 0 : moved);
        SendMessage(window, WM_VSCROLL, SB_ENDSCROLL, 0);
        return 0;
    }
    case HTML_GET_HSCROLL:
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s->m_hPos;
        return s->m_hPos;
    case HTML_GET_VSCROLL:
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s->m_vPos;
        return s->m_vPos;
    case HTML_GET_HRANGE:
        return s->m_hRange;
    case HTML_GET_VRANGE:
        return s->m_vRange;
    default:
        return 0;
    }
}
