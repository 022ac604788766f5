// Common controls painted by the layer: progress bar, tab control, up-down
// control and date-time picker; the tooltip control shows Qt tooltips.
#include "platform/winui/Animate.h"
#include "platform/winui/ControlsImpl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/PaintControl.h"

#include "platform/win32/MbcsLead.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"

#include <QApplication>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace winui {

namespace {

// The rectangle is in the control's own coordinates, starting at 0,0, with right and bottom
// exclusive. It is built from the Qt widget's current size, so a caller that keeps it across a
// resize holds a stale one.
RECT ClientOf(Window* w)
{
    return RECT{0, 0, w->widget->width(), w->widget->height()};
}

// The frame styles draw a border inside the client area (no non-client area here).
RECT DrawFrame(Window* w, HDC dc)
{
    // At most one border is drawn: the client edge wins over the static edge, which wins over
    // WS_BORDER. The result is the area left inside the border, and the caller must paint only
    // there.
    RECT r = ClientOf(w);
    if (w->exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    else if (w->exStyle & WS_EX_STATICEDGE)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    else if (w->style & WS_BORDER) {
        // FrameRect leaves r as it was, unlike DrawEdge with BF_ADJUST, so the one-pixel border
        // has to be taken off by hand.
        FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
        InflateRect(&r, -1, -1);
    }
    return r;
}

// CLR_DEFAULT stays in the state and is turned into a system colour at each paint, so a control
// without its own colour follows the system colours.
COLORREF Resolve(COLORREF c, int sysIndex)
{
    return c == CLR_DEFAULT ? GetSysColor(sysIndex) : c;
}

void FillColor(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// ----- progress bar -----

struct ProgressState {
    // A reversed range (high below low) can be stored. Every clamp then collapses to low, and
    // PaintProgress draws the background alone.
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    COLORREF bar = CLR_DEFAULT;
    COLORREF back = CLR_DEFAULT;
};

void PaintProgress(Window* w, ProgressState& st, HDC dc)
{
    RECT r = DrawFrame(w, dc);
    FillColor(dc, r, Resolve(st.back, COLOR_BTNFACE));
    // The subtraction is done in 64 bits because PBM_SETRANGE32 accepts the full int range, where
    // high - low would overflow an int.
    long long span = (long long)st.high - st.low;
    // An empty or reversed range would divide by zero or give a negative length below, so only the
    // background is painted.
    if (span <= 0 || r.right <= r.left || r.bottom <= r.top)
        return;
    const bool vertical = (w->style & PBS_VERTICAL) != 0;
    const int length = vertical ? r.bottom - r.top : r.right - r.left;
    // Scales the position to pixels, rounding down. With range 0..100, position 30 and a length of
    // 200 this gives 30 * 200 / 100 = 60. The product is 64-bit for the same reason as span.
    const int filled = (int)(((long long)st.pos - st.low) * length / span);
    if (filled <= 0)
        return;
    const COLORREF bar = Resolve(st.bar, COLOR_HIGHLIGHT);
    // The smooth bar is one rectangle. Vertical bars grow upwards from the bottom edge, horizontal
    // ones from the left.
    if (w->style & PBS_SMOOTH) {
        RECT b = vertical ? RECT{r.left, r.bottom - filled, r.right, r.bottom} : RECT{r.left, r.top, r.left + filled, r.bottom};
        FillColor(dc, b, bar);
        return;
    }
    // Blocks two thirds of the thickness wide with a gap of two pixels.
    const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
    // A thickness of 18 gives blocks of 12, starting at 0, 14, 28 and so on. The minimum of 2
    // keeps blocks visible in a very thin bar.
    const int block = std::max(2, thickness * 2 / 3);
    for (int at = 0; at < filled && at < length; at += block + 2) {
        // The last block is cut at the filled length. With filled = 60 and blocks of 12, the fifth
        // block runs from 56 to 60 only.
        int end = std::min(at + block, filled);
        RECT b = vertical ? RECT{r.left, r.bottom - end, r.right, r.bottom - at} : RECT{r.left + at, r.top, r.left + end, r.bottom};
        FillColor(dc, b, bar);
    }
}

// Each message looks up the window and its state afresh. Without a state the message goes to the
// default procedure, so the cases below can rely on st being valid.
LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<ProgressState>(w, message);
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    // All position changes end here. The argument is 64-bit so that position plus delta cannot
    // overflow before it is clamped, the old position is the message's answer, and an unchanged
    // position causes no redraw.
    auto setPos = [&](long long pos) {
        int old = st->pos;
        // std::clamp requires its lower bound not to exceed the upper one. std::max guarantees
        // that even for a reversed range.
        st->pos = (int)std::clamp<long long>(pos, st->low, std::max(st->low, st->high));
        if (st->pos != old)
            RedrawNow(w);
        return (LRESULT)old;
    };
    switch (message) {
    case WM_NCDESTROY:
        // The state is gone after this call, so st must not be used in the rest of this case.
        FreeState<ProgressState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        // Claims the erase as done, because PaintProgress fills the whole background itself and
        // erasing first would only flicker.
        return 1;
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { PaintProgress(w, *st, dc); });
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // The previous limits are packed into two 16-bit words, so limits set with PBM_SETRANGE32
        // that need more bits come back truncated. PBM_GETRANGE gives them in full.
        LRESULT old = MAKELONG((WORD)st->low, (WORD)st->high);
        if (message == PBM_SETRANGE) {
            // These words are read as unsigned, so this message can set limits from 0 to 65535.
            // Negative limits need PBM_SETRANGE32.
            st->low = (int)LOWORD(lParam);
            st->high = (int)HIWORD(lParam);
        } else {
            st->low = (int)wParam;
            st->high = (int)lParam;
        }
        // The old position may lie outside the new range. Pulling it in here keeps the filled
        // length between zero and the full length when painting.
        st->pos = std::clamp(st->pos, st->low, std::max(st->low, st->high));
        RedrawNow(w);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* r = reinterpret_cast<PBRANGE*>(lParam)) {
            r->iLow = st->low;
            r->iHigh = st->high;
        }
        // The structure is optional. The return value alone carries one limit: the low one for a
        // non-zero wParam, otherwise the high one.
        return wParam ? st->low : st->high;
    case PBM_SETPOS: return setPos((int)wParam);
    case PBM_DELTAPOS: return setPos((long long)st->pos + (int)wParam);
    case PBM_GETPOS: return st->pos;
    case PBM_SETSTEP: {
        int old = st->step;
        st->step = (int)wParam;
        return old;
    }
    case PBM_STEPIT: {
        // Past the end the bar starts over.
        long long span = (long long)st->high - st->low;
        long long next = (long long)st->pos + st->step;
        // Only going beyond an end wraps; landing exactly on high shows a full bar. With range
        // 0..100 and step 10, position 95 gives 105, then 105 % 100 = 5, so the bar restarts at 5.
        if (span > 0 && (next > st->high || next < st->low)) {
            next = (next - st->low) % span;
            // The C++ remainder keeps the sign of the dividend. Position 5 with step -10 gives -5,
            // and adding the span turns it into 95.
            if (next < 0)
                next += span;
            next += st->low;
        }
        return setPos(next);
    }
    case PBM_SETBARCOLOR: {
        COLORREF old = st->bar;
        st->bar = (COLORREF)lParam;
        RedrawNow(w);
        return (LRESULT)old;
    }
    case PBM_SETBKCOLOR: {
        COLORREF old = st->back;
        st->back = (COLORREF)lParam;
        RedrawNow(w);
        return (LRESULT)old;
    }
    case WM_ENABLE:
    case kRefreshStyle:
        RedrawNow(w);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ----- tab control -----

struct TabItem {
    // The item owns its text, so the caller's buffer may go away once the insert or set message
    // returns.
    std::string text;
    LPARAM param = 0;
    int image = -1;
    DWORD state = 0;
};

struct TabState {
    std::vector<TabItem> items;
    // Index into items, or -1 when no tab is selected. Inserting and deleting must keep it on the
    // same tab, as TCM_INSERTITEM and TCM_DELETEITEM do.
    int cur = -1;
    int focus = -1;
    // Set by TCM_SETITEMSIZE. A zero height means a height taken from the font, and the width
    // counts only with a fixed-width or owner-draw style.
    SIZE fixed{0, 0};
};

// Layout, painting and TCM_ADJUSTRECT all take the height from here, which keeps the tabs and the
// page below them aligned.
int TabHeight(Window* w, const TabState& st)
{
    return st.fixed.cy > 0 ? st.fixed.cy : LineHeight(w) + 6;
}

// The rectangles of the tabs (unselected geometry, one row).
std::vector<RECT> TabRects(Window* w, const TabState& st)
{
    // The result has one rectangle per item in item order, so callers may index it with an item
    // index.
    std::vector<RECT> out;
    // A memory DC is enough to measure text, so this also works outside WM_PAINT, for hit tests
    // and TCM_GETITEMRECT. It must be deleted before returning.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectWindowFont(w, dc);
    int x = 2;
    const int h = TabHeight(w, st);
    for (const TabItem& it : st.items) {
        int width;
        if (st.fixed.cx > 0 && (w->style & (TCS_FIXEDWIDTH | TCS_OWNERDRAWFIXED)))
            width = st.fixed.cx;
        else {
            SIZE s{0, 0};
            GetTextExtentPoint32(dc, it.text.c_str(), (int)it.text.size(), &s);
            // Twelve pixels of padding are shared by both sides, since the text is drawn centred.
            // Texts 30 and 50 pixels wide give tabs from 2 to 44 and from 44 to 106, touching
            // without a gap.
            width = s.cx + 12;
        }
        out.push_back(RECT{x, 2, x + width, 2 + h});
        x += width;
    }
    DeleteDC(dc);
    return out;
}

// A tab's own rectangle comes before the margin the selected tab is drawn
// with, so a point on a neighbour's corner picks the neighbour.
int TabAt(Window* w, const TabState& st, int x, int y)
{
    // The layout is computed again on each call instead of being cached, so a change of font, text
    // or size needs no invalidation step.
    std::vector<RECT> rects = TabRects(w, st);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], POINT{x, y}))
            return (int)i;
    // Reached only when no plain tab rectangle holds the point. The 2-pixel margin matches the one
    // PaintTabs adds around the selected tab.
    if (st.cur >= 0 && (size_t)st.cur < rects.size()) {
        RECT r = rects[(size_t)st.cur];
        InflateRect(&r, 2, 2);
        if (PtInRect(&r, POINT{x, y}))
            return st.cur;
    }
    return -1;
}

void PaintTabs(Window* w, TabState& st, HDC dc)
{
    // The handle is copied first because the messages sent while painting can destroy the window.
    // After that only the handle may be used, to ask Live whether w and st still exist.
    HWND self = w->hwnd;
    RECT client = ClientOf(w);
    // The background as the window erases it (a subclass may erase with its own brush).
    if (!::SendMessage(self, WM_ERASEBKGND, (WPARAM)dc, 0))
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (!Live(self))
        return;
    std::vector<RECT> rects = TabRects(w, st);
    const int h = TabHeight(w, st);
    // The page frame starts exactly where the unselected tabs end, 2 + h pixels down. The tabs are
    // drawn after it so that the selected one can cover part of its top edge.
    RECT body{0, 2 + h, client.right, client.bottom};
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT | BF_SOFT);
    SelectWindowFont(w, dc);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        const bool selected = (int)i == st.cur;
        // The selected tab grows by 2 pixels, but only by 1 at the bottom. With h = 20, a tab at
        // {2,2,44,22} becomes {0,0,46,23}, and the gap {1,22,45,25} wipes the page's top edge from
        // y = 22, joining tab and page.
        if (selected) {
            InflateRect(&r, 2, 2);
            r.bottom -= 1;
            RECT gap{r.left + 1, r.bottom - 1, r.right - 1, r.bottom + 2};
            FillRect(dc, &gap, GetSysColorBrush(COLOR_BTNFACE));
        }
        RECT edge = r;
        // The bottom side is left out so that a tab stays open towards the page.
        DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        RECT inside = r;
        InflateRect(&inside, -2, 0);
        inside.top += 2;
        if (w->style & TCS_OWNERDRAWFIXED) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_TAB;
            dis.CtlID = (UINT)w->id;
            dis.itemID = (UINT)i;
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = selected ? ODS_SELECTED : 0;
            dis.hwndItem = self;
            dis.hDC = dc;
            dis.rcItem = inside;
            // The owner gets back the value it stored with TCIF_PARAM, which is how it finds its
            // own data for the tab.
            dis.itemData = (ULONG_PTR)st.items[i].param;
            // The owner may change the font, colours or clipping of the DC. Saving and restoring
            // around the call keeps that from leaking into the next tab.
            int saved = SaveDC(dc);
            SendOwnerDraw(w, WM_DRAWITEM, &dis);
            RestoreDC(dc, saved);
            // The owner's handler ran foreign code that may have destroyed the control, so neither
            // the loop nor st may be touched again in that case.
            if (!Live(self))
                return;
            // Owner-drawn tabs get no text and no focus rectangle from the control; both are up to
            // the owner.
            continue;
        }
        SetTextColor(dc, GetSysColor(IsEnabledChain(w) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        DrawText(dc, st.items[i].text.c_str(), -1, &inside, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (selected && GetFocus() == self) {
            RECT f = inside;
            InflateRect(&f, -1, -1);
            DrawFocusRect(dc, &f);
        }
    }
}

// The user picks tab index: TCN_SELCHANGING (a non-zero answer keeps the
// current tab), then TCN_SELCHANGE.
void UserSelectTab(Window* w, TabState& st, int index)
{
    // Rejects the current tab as well as bad indexes, so no notification goes out without a
    // change. The arrow keys rely on the range check to stop at the ends: Left on the first tab
    // asks for -1 and nothing happens.
    if (index < 0 || index >= (int)st.items.size() || index == st.cur)
        return;
    HWND self = w->hwnd;
    NMHDR hdr{};
    // The current tab is still the old one while the parent handles this, so it can query what is
    // being left. The handler may also close the window, hence the Live check before st is
    // written.
    if (NotifyParent(w, TCN_SELCHANGING, &hdr) || !Live(self))
        return;
    // The new index is stored before TCN_SELCHANGE, so a parent that answers by sending
    // TCM_GETCURSEL reads the new tab.
    st.cur = st.focus = index;
    RedrawNow(w);
    NMHDR done{};
    // This has to stay the last step: the parent may destroy the control in its handler, and w and
    // st would be invalid afterwards.
    NotifyParent(w, TCN_SELCHANGE, &done);
}

bool CopyTabItem(const TabItem& from, TCITEM* to)
{
    // A request for text without a usable buffer fails before any other field is written.
    if (to->mask & TCIF_TEXT) {
        if (!to->pszText || to->cchTextMax <= 0)
            return false;
        // cchTextMax counts the terminating zero. A 10-byte text with cchTextMax 8 copies 7 bytes
        // and then the zero.
        size_t n = std::min(from.text.size(), (size_t)to->cchTextMax - 1);
        memcpy(to->pszText, from.text.data(), n);
        to->pszText[n] = 0;
    }
    if (to->mask & TCIF_PARAM)
        to->lParam = from.param;
    if (to->mask & TCIF_IMAGE)
        to->iImage = from.image;
    if (to->mask & TCIF_STATE)
        to->dwState = from.state & to->dwStateMask;
    return true;
}

// Fields whose mask bit is missing keep their value. That lets the same function fill a new item,
// where they stay at their defaults, and update an existing one.
void SetTabItem(TabItem& it, const TCITEM* from)
{
    // LPSTR_TEXTCALLBACK is a marker value and not an address, so it must be ruled out before the
    // pointer is read as a string.
    if ((from->mask & TCIF_TEXT) && from->pszText && from->pszText != LPSTR_TEXTCALLBACK)
        it.text = from->pszText;
    if (from->mask & TCIF_PARAM)
        it.param = from->lParam;
    if (from->mask & TCIF_IMAGE)
        it.image = from->iImage;
    // Only bits in the mask change. State 5 with mask 1 and new state 2 gives (5 & ~1) | (2 & 1) =
    // 4.
    if (from->mask & TCIF_STATE)
        it.state = (it.state & ~from->dwStateMask) | (from->dwState & from->dwStateMask);
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<TabState>(w, message);
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    // Counted before the message is handled, so in the insert and delete cases n is the number of
    // tabs before the change.
    const int n = (int)st->items.size();
    switch (message) {
    case WM_NCDESTROY:
        FreeState<TabState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    // This case really fills the background, unlike in the other painted controls, because
    // PaintTabs obtains its background by sending this message to its own window.
    case WM_ERASEBKGND: {
        RECT client = ClientOf(w);
        if (wParam)
            FillRect((HDC)wParam, &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { PaintTabs(w, *st, dc); });
    case WM_SETFONT:
    case WM_ENABLE:
    case kRefreshStyle:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The default procedure handles the font change first; the redraw after it measures and
        // draws the tabs with the window's font.
        if (message == WM_SETFONT)
            DefWindowProc(hwnd, message, wParam, lParam);
        RedrawNow(w);
        return 0;
    case WM_GETDLGCODE:
        // In a dialog the arrow keys normally move between controls. This answer has them
        // delivered here, where WM_KEYDOWN uses them to change tabs.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
        int i = TabAt(w, *st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // A click beside the tabs does nothing at all and does not take the focus either.
        if (i < 0)
            return 0;
        if (!(w->style & TCS_FOCUSNEVER))
            SetFocus(hwnd);
        // SetFocus sends focus messages synchronously, and their handlers may destroy this window.
        if (Live(hwnd))
            UserSelectTab(w, *st, i);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_RIGHT) {
            NMHDR hdr{};
            NotifyParent(w, TCN_KEYDOWN, &hdr);
            // The check is needed because TCN_KEYDOWN ran the parent's code. An index past either
            // end is dropped by UserSelectTab, so the keys do not wrap around.
            if (Live(hwnd))
                UserSelectTab(w, *st, st->cur + (wParam == VK_LEFT ? -1 : 1));
        }
        return 0;
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEM: {
        const auto* item = reinterpret_cast<const TCITEM*>(lParam);
        // The cap of 10000 tabs bounds the layout work, which walks all items for every paint and
        // hit test.
        if (!item || n >= 10000)
            return -1;
        // An index past the end appends: 99 with three tabs inserts at 3, and the caller learns
        // the real index from the return value.
        int at = std::clamp((int)wParam, 0, n);
        TabItem it;
        SetTabItem(it, item);
        st->items.insert(st->items.begin() + at, std::move(it));
        // When nothing is selected, tab 0 becomes current without a notification. Otherwise the
        // selection follows its tab: with tab 1 current, an insert at 0 makes it 2.
        if (st->cur < 0)
            st->cur = 0;
        else if (st->cur >= at && n > 0)
            ++st->cur;
        RedrawNow(w);
        return at;
    }
    case TCM_GETITEM:
    case TCM_SETITEM: {
        int i = (int)wParam;
        auto* item = reinterpret_cast<TCITEM*>(lParam);
        if (!item || i < 0 || i >= n)
            return FALSE;
        if (message == TCM_GETITEM)
            return CopyTabItem(st->items[(size_t)i], item);
        SetTabItem(st->items[(size_t)i], item);
        RedrawNow(w);
        return TRUE;
    }
    case TCM_DELETEITEM: {
        int i = (int)wParam;
        if (i < 0 || i >= n)
            return FALSE;
        st->items.erase(st->items.begin() + i);
        // Deleting the current tab leaves no selection, and choosing another is up to the caller.
        // Deleting an earlier tab moves the index down by one so it still names the same tab.
        if (st->cur == i)
            st->cur = -1;
        else if (st->cur > i)
            --st->cur;
        RedrawNow(w);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        st->items.clear();
        st->cur = st->focus = -1;
        RedrawNow(w);
        return TRUE;
    case TCM_GETITEMRECT: {
        int i = (int)wParam;
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (!out || i < 0 || i >= n)
            return FALSE;
        *out = TabRects(w, *st)[(size_t)i];
        return TRUE;
    }
    case TCM_GETCURSEL: return st->cur;
    // Changes the tab silently: neither TCN_SELCHANGING nor TCN_SELCHANGE is sent. The answer is
    // the previous index, which is -1 both for a bad index and when no tab was selected.
    case TCM_SETCURSEL: {
        int old = st->cur;
        int i = (int)wParam;
        if (i < 0 || i >= n)
            return -1;
        st->cur = st->focus = i;
        RedrawNow(w);
        return old;
    }
    case TCM_GETCURFOCUS: return st->focus >= 0 ? st->focus : st->cur;
    // Unlike TCM_SETCURSEL this takes the user's path, so the parent is notified and can refuse
    // the change.
    case TCM_SETCURFOCUS: {
        int i = (int)wParam;
        if (i >= 0 && i < n)
            UserSelectTab(w, *st, i);
        return 0;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        int i = TabAt(w, *st, info->pt.x, info->pt.y);
        info->flags = i >= 0 ? TCHT_ONITEMLABEL : TCHT_NOWHERE;
        return i;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        // With a tab height of 20, top is 22. The window rectangle {0,0,200,150} becomes the page
        // area {4,24,196,146}, and the other direction is the exact inverse. The two branches must
        // be changed together.
        const int top = 2 + TabHeight(w, *st);
        if (wParam) { // display rectangle -> window rectangle
            r->left -= 4;
            r->right += 4;
            r->top -= top + 2;
            r->bottom += 4;
        } else {
            r->left += 4;
            r->right -= 4;
            r->top += top + 2;
            r->bottom -= 4;
        }
        return 0;
    }
    case TCM_SETITEMSIZE: {
        LRESULT old = MAKELONG((WORD)st->fixed.cx, (WORD)st->fixed.cy);
        // A height of zero returns to the automatic height in TabHeight.
        st->fixed = SIZE{(int)LOWORD(lParam), (int)HIWORD(lParam)};
        RedrawNow(w);
        return old;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ----- up-down control -----

struct UpDownState {
    int low = 100; // the default range runs from 100 down to 0
    int high = 0;
    // Kept inside the range in whichever order its ends are; the code that sets it sorts low and
    // high with std::min and std::max first.
    int pos = 0;
    // The buddy is not owned and can be destroyed at any time, so each use first checks the handle
    // with IsWindow or Live.
    HWND buddy = nullptr;
    int pressed = 0; // +1 upper/right arrow, -1 lower/left arrow
    int base = 10;   // the buddy's numbers: 10, or 16 written "0x..."
};

bool Horizontal(const Window* w)
{
    return (w->style & UDS_HORZ) != 0;
}

void SetBuddyText(Window* w, UpDownState& st)
{
    // Without UDS_SETBUDDYINT the buddy's text belongs to the program and is not touched.
    if (!(w->style & UDS_SETBUDDYINT) || !IsWindow(st.buddy))
        return;
    char text[32];
    // Hexadecimal numbers are padded to four digits, so 255 is written as 0x00FF. ReadBuddy must
    // go on accepting whatever is written here.
    if (st.base == 16)
        snprintf(text, sizeof text, "0x%04X", (unsigned)st.pos);
    else
        snprintf(text, sizeof text, "%d", st.pos);
    SetWindowText(st.buddy, text);
}

// The buddy's number, when it holds one.
bool ReadBuddy(Window* w, UpDownState& st)
{
    // With no text to read, the stored position is the valid one, so this counts as success.
    // Callers get false only for a buddy whose text is unusable, and st.pos then keeps its last
    // good value.
    if (!(w->style & UDS_SETBUDDYINT) || !IsWindow(st.buddy))
        return true;
    char text[64] = {};
    GetWindowText(st.buddy, text, sizeof text);
    std::string digits;
    // Thousands separators are dropped, so "1,234" is read as 1234.
    for (const char* p = text; *p; ++p)
        if (*p != ',')
            digits += *p;
    char* end = nullptr;
    // Base 16 still needs the 0x prefix; without it the text is read as decimal. A bare "0x" is
    // too short to qualify, goes to the decimal parse and fails there at the x.
    const bool hex = st.base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    long v = hex ? strtol(digits.c_str() + 2, &end, 16) : strtol(digits.c_str(), &end, 10);
    // The whole text must be consumed, so "12a" is refused. The empty case needs its own test,
    // since strtol would stop at the terminator and look successful.
    if (digits.empty() || !end || *end)
        return false;
    // The range may run downwards, as it does by default, so the ends are sorted before comparing.
    int lo = std::min(st.low, st.high), hi = std::max(st.low, st.high);
    if (v < lo || v > hi)
        return false;
    st.pos = (int)v;
    return true;
}

void AlignToBuddy(Window* w, UpDownState& st)
{
    Window* b = Live(st.buddy);
    // Both windows are placed in their parent's coordinates, so aligning makes sense only when
    // they share one.
    if (!b || !(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || b->parent != w->parent)
        return;
    const int width = std::max(w->widget->width(), 1);
    QRect r = b->widget->geometry();
    // The control takes its width out of the buddy. With the buddy at x = 10, 100 wide, and a
    // control 16 wide, right alignment leaves the buddy 84 wide and puts the control at 94. Each
    // call narrows the buddy again.
    if (w->style & UDS_ALIGNRIGHT) {
        MoveWindow(st.buddy, r.x(), r.y(), std::max(0, r.width() - width), r.height(), TRUE);
        MoveWindow(w->hwnd, r.x() + r.width() - width, r.y(), width, r.height(), TRUE);
    } else {
        MoveWindow(st.buddy, r.x() + width, r.y(), std::max(0, r.width() - width), r.height(), TRUE);
        MoveWindow(w->hwnd, r.x(), r.y(), width, r.height(), TRUE);
    }
}

// One step by the user: UDN_DELTAPOS (a non-zero answer refuses it), the
// new position, the buddy's text and WM_VSCROLL / WM_HSCROLL to the parent.
void Step(Window* w, UpDownState& st, int direction)
{
    HWND self = w->hwnd;
    // Takes over a number the user typed, so the step starts from what is visible. If the text is
    // unusable, the step starts from the last good position.
    ReadBuddy(w, st);
    // Up means towards high, whichever end is larger. In the default range from 100 down to 0, the
    // up arrow therefore gives a delta of -1.
    const int toward = st.high >= st.low ? 1 : -1;
    int delta = direction * toward;
    NMUPDOWN nm{};
    nm.iPos = st.pos;
    nm.iDelta = delta;
    // The parent can also change nm.iDelta in its handler. The code below uses that field and not
    // the local delta, so the changed step takes effect.
    if (NotifyParent(w, UDN_DELTAPOS, &nm.hdr) || !Live(self))
        return;
    int lo = std::min(st.low, st.high), hi = std::max(st.low, st.high);
    long long next = (long long)st.pos + nm.iDelta;
    if (next < lo || next > hi) {
        // Wrapping jumps to the opposite end and carries no remainder. In 0..100, position 98 with
        // a delta of 5 becomes 0, not 2.
        if (w->style & UDS_WRAP)
            next = next < lo ? hi : lo;
        else
            next = std::clamp<long long>(next, lo, hi);
    }
    st.pos = (int)next;
    // The position and the buddy's text are both updated before the scroll message, so the parent
    // sees consistent values in its handler.
    SetBuddyText(w, st);
    // Changing the buddy's text can run other handlers, such as the parent's edit notifications,
    // so the control has to be checked again.
    if (!Live(self) || !w->parent)
        return;
    ::SendMessage(w->parent->hwnd, Horizontal(w) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, (WORD)st.pos),
                  (LPARAM)self);
}

void PaintUpDown(Window* w, UpDownState& st, HDC dc)
{
    RECT r = ClientOf(w);
    const bool horz = Horizontal(w);
    RECT first = r, second = r;
    // Splits the control in half, rounding down, so with an odd size the second button is one
    // pixel larger. The click test in UpDownProc uses the same halves.
    if (horz)
        first.right = second.left = (r.left + r.right) / 2;
    else
        first.bottom = second.top = (r.top + r.bottom) / 2;
    // first: the up (or left) arrow, second: the down (or right) arrow.
    const bool enabled = IsEnabledChain(w);
    RECT parts[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        RECT p = parts[k];
        FillRect(dc, &p, GetSysColorBrush(COLOR_BTNFACE));
        // The first button stands for +1 when vertical (up) but for -1 when horizontal (left),
        // hence the swapped signs.
        bool down = (k == 0 && st.pressed == (horz ? -1 : 1)) || (k == 1 && st.pressed == (horz ? 1 : -1));
        RECT e = p;
        DrawEdge(dc, &e, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        HBRUSH arrow = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
        // The arrow is three bars, 1, 3 and 5 pixels long. For the up arrow they lie at cy - 1, cy
        // and cy + 1, getting longer downwards; the other arrows mirror or turn this pattern.
        for (int i = 0; i < 3; ++i) {
            RECT line;
            if (horz)
                line = k == 0 ? RECT{cx - 1 + i, cy - i, cx + i, cy + i + 1} : RECT{cx + 1 - i, cy - i, cx + 2 - i, cy + i + 1};
            else
                line = k == 0 ? RECT{cx - i, cy - 1 + i, cx + i + 1, cy + i} : RECT{cx - i, cy + 1 - i, cx + i + 1, cy + 2 - i};
            FillRect(dc, &line, arrow);
        }
    }
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<UpDownState>(w, message);
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        FreeState<UpDownState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE:
        if (w->style & UDS_AUTOBUDDY) {
            // The automatic buddy is the window just before this one in the sibling order, so it
            // has to exist before the up-down control is created.
            st->buddy = GetWindow(hwnd, GW_HWNDPREV);
            AlignToBuddy(w, *st);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { PaintUpDown(w, *st, dc); });
    case WM_ENABLE:
    case kRefreshStyle:
        RedrawNow(w);
        return 0;
    case WM_LBUTTONDOWN:
    // A double-click message is treated as another press, so quick clicking steps each time.
    case WM_LBUTTONDBLCLK: {
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // Up (vertical) or right (horizontal) raises the position toward the maximum.
        int direction = Horizontal(w) ? (x >= w->widget->width() / 2 ? 1 : -1) : (y < w->widget->height() / 2 ? 1 : -1);
        // Set before the redraw so the button is shown pressed. It also marks that a press is in
        // progress, which WM_LBUTTONUP and WM_CAPTURECHANGED test.
        st->pressed = direction;
        SetCapture(hwnd);
        RedrawNow(w);
        // Taking the capture and redrawing can run other handlers, so the window is checked before
        // st is used for the step.
        if (Live(hwnd))
            Step(w, *st, direction);
        return 0;
    }
    case WM_LBUTTONUP:
        if (st->pressed) {
            // Cleared before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED at once. That handler then finds nothing pressed and does not
            // redraw a second time.
            st->pressed = 0;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (Live(hwnd)) {
                RedrawNow(w);
                if (w->parent)
                    ::SendMessage(w->parent->hwnd, Horizontal(w) ? WM_HSCROLL : WM_VSCROLL,
                                  MAKEWPARAM(SB_ENDSCROLL, (WORD)st->pos), (LPARAM)hwnd);
            }
        }
        return 0;
    // Covers a press that ends without a button-up here, when another window takes the capture.
    // The button pops back up and no SB_ENDSCROLL is sent.
    case WM_CAPTURECHANGED:
        if (st->pressed) {
            st->pressed = 0;
            RedrawNow(w);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // Only the sign counts: one wheel message is one step, however large its delta.
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (delta)
            Step(w, *st, delta > 0 ? 1 : -1);
        return 0;
    }
    case WM_KEYDOWN:
        if (w->style & UDS_ARROWKEYS) {
            if (wParam == VK_UP || wParam == VK_RIGHT)
                Step(w, *st, 1);
            else if (wParam == VK_DOWN || wParam == VK_LEFT)
                Step(w, *st, -1);
        }
        return 0;
    case UDM_SETRANGE: {
        // The low word holds the upper limit and the high word the lower one. Both are signed, so
        // they reach from -32768 to 32767, while UDM_SETRANGE32 takes full ints.
        st->high = (short)LOWORD(lParam);
        st->low = (short)HIWORD(lParam);
        return 0;
    }
    case UDM_GETRANGE: return MAKELONG((WORD)st->high, (WORD)st->low);
    case UDM_SETRANGE32:
        st->low = (int)wParam;
        st->high = (int)lParam;
        return 0;
    case UDM_GETRANGE32:
        if (auto* lo = reinterpret_cast<int*>(wParam))
            *lo = st->low;
        if (auto* hi = reinterpret_cast<int*>(lParam))
            *hi = st->high;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = st->pos;
        // The 16-bit message carries a signed word. Without the short cast, -1 would arrive as
        // 65535.
        int v = message == UDM_SETPOS ? (short)LOWORD(lParam) : (int)lParam;
        st->pos = std::clamp(v, std::min(st->low, st->high), std::max(st->low, st->high));
        // The buddy shows the new value at once, but the parent gets neither UDN_DELTAPOS nor a
        // scroll message, since this is not a user step.
        SetBuddyText(w, *st);
        return message == UDM_SETPOS ? (LRESULT)(short)old : (LRESULT)old;
    }
    case UDM_GETPOS: {
        // Asking for the position also takes over what the user typed in the buddy. The high word
        // is 1 when that text is no number in range, and the low word is then the last good
        // position.
        bool ok = ReadBuddy(w, *st);
        return MAKELONG((WORD)st->pos, ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = ReadBuddy(w, *st);
        if (auto* error = reinterpret_cast<BOOL*>(lParam))
            *error = !ok;
        return st->pos;
    }
    case UDM_SETBUDDY: {
        HWND old = st->buddy;
        st->buddy = (HWND)wParam;
        AlignToBuddy(w, *st);
        SetBuddyText(w, *st);
        return (LRESULT)old;
    }
    case UDM_GETBUDDY: return (LRESULT)st->buddy;
    case UDM_SETBASE: {
        // Other bases are refused with 0 and change nothing. A new base does not rewrite the
        // buddy's text; that happens with the next position that is set or stepped.
        if (wParam != 10 && wParam != 16)
            return 0;
        const int old = st->base;
        st->base = (int)wParam;
        return old;
    }
    case UDM_GETBASE: return st->base;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ----- date-time picker -----

enum Field { kYear, kMonth, kDay, kHour, kMinute, kSecond, kNone };

struct Segment {
    std::string text;
    // kNone marks literal text such as a separator, which can be neither selected nor changed.
    Field field = kNone;
};

struct DateState {
    SYSTEMTIME time{};
    // Set when the control holds no date. The time member keeps its last value meanwhile.
    bool none = false;
    int field = -1; // index of the selected segment
    // An empty string means the default format for the control's style, chosen in Segments.
    std::string format;
};

// Every fourth year, except centuries not divisible by 400: 2000 is a leap year and 1900 is not.
bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The clamp keeps the table index valid even for a month outside 1..12.
    return m == 2 && IsLeap(y) ? 29 : days[std::clamp(m, 1, 12) - 1];
}

// Returns 0 for Sunday up to 6 for Saturday, as SYSTEMTIME expects. The month must be 1..12,
// because it indexes the table unchecked.
int DayOfWeek(int y, int m, int d)
{
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, which puts the leap day at its end. For
    // 2024-02-29: 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and 2545 % 7 = 4, a Thursday.
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

bool ValidTime(const SYSTEMTIME& t)
{
    // The month is tested before the day, so DaysIn is asked about a real month only. Weekday and
    // milliseconds are not tested because DTM_SETSYSTEMTIME replaces both.
    return t.wYear >= 1601 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysIn(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

// The text pieces of the format ("yyyy/MM/dd" style, quoted literals).
std::vector<Segment> Segments(const DateState& st, DWORD style)
{
    std::string format = st.format;
    if (format.empty()) {
        // DTS_TIMEFORMAT has several bits and shares one with DTS_UPDOWN. A plain & test would
        // take a date picker with up-down buttons for a time picker.
        if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
            format = "H:mm:ss";
        else if (style & DTS_LONGDATEFORMAT)
            format = "yyyy'\x94N'M'\x8C\x8E'd'\x93\xFA'"; // 年 月 日
        else
            format = "yyyy/MM/dd";
    }
    std::vector<Segment> out;
    const SYSTEMTIME& t = st.time;
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        if (c == '\'') {
            // A quote that is never closed takes the rest of the format as literal text. i then
            // lands beyond the end, which the loop condition handles.
            size_t end = format.find('\'', i + 1);
            if (end == std::string::npos)
                end = format.size();
            out.push_back(Segment{format.substr(i + 1, end - i - 1), kNone});
            i = end + 1;
            continue;
        }
        // A run of one letter forms one segment. For 5 March 2024, "yyyy/MM/dd" gives "2024", "/",
        // "03", "/", "05", with the fields at indexes 0, 2 and 4; DateState::field uses these
        // indexes.
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        char buf[16];
        Field f = kNone;
        switch (c) {
        case 'y':
            f = kYear;
            // Three or more letters give the four-digit year. Shorter runs give the last two
            // digits, and a single y omits the leading zero.
            if (run >= 3)
                snprintf(buf, sizeof buf, "%04u", t.wYear);
            else
                snprintf(buf, sizeof buf, run == 2 ? "%02u" : "%u", t.wYear % 100u);
            break;
        case 'M': f = kMonth; snprintf(buf, sizeof buf, run >= 2 ? "%02u" : "%u", t.wMonth); break;
        case 'd': f = kDay; snprintf(buf, sizeof buf, run >= 2 ? "%02u" : "%u", t.wDay); break;
        case 'H': f = kHour; snprintf(buf, sizeof buf, run >= 2 ? "%02u" : "%u", t.wHour); break;
        // Twelve-hour display: 0 and 12 show as 12, 13 as 1. The field is the same kHour as for H,
        // so stepping it still runs through all 24 hours.
        case 'h': f = kHour; snprintf(buf, sizeof buf, run >= 2 ? "%02u" : "%u", t.wHour % 12u == 0 ? 12u : t.wHour % 12u); break;
        case 'm': f = kMinute; snprintf(buf, sizeof buf, run >= 2 ? "%02u" : "%u", t.wMinute); break;
        case 's': f = kSecond; snprintf(buf, sizeof buf, run >= 2 ? "%02u" : "%u", t.wSecond); break;
        default: {
            // A double-byte character stays whole.
            size_t len = (IsDBCSLeadByte((BYTE)c) && i + 1 < format.size()) ? 2 : 1;
            out.push_back(Segment{format.substr(i, len), kNone});
            i += len;
            // Literals are taken one character at a time and have already advanced i, so this
            // skips the common push below, which would add a field and advance again.
            continue;
        }
        }
        out.push_back(Segment{buf, f});
        i += run;
    }
    return out;
}

// Changes a field by delta, wrapping within its range.
void Nudge(SYSTEMTIME& t, Field f, int delta)
{
    // Wraps in both directions without carrying into the next field. For months, 12 + 1 gives 1 +
    // (12 % 12) = 1. For 1 - 1, the remainder -1 becomes 11 and the result is 12.
    auto wrap = [](int v, int lo, int hi) {
        int span = hi - lo + 1;
        return lo + ((v - lo) % span + span) % span;
    };
    switch (f) {
    // The year stops at its limits instead of wrapping, staying in the range ValidTime accepts.
    case kYear: t.wYear = (WORD)std::clamp(t.wYear + delta, 1601, 9999); break;
    case kMonth: t.wMonth = (WORD)wrap(t.wMonth + delta, 1, 12); break;
    case kDay: t.wDay = (WORD)wrap(t.wDay + delta, 1, DaysIn(t.wYear, t.wMonth)); break;
    case kHour: t.wHour = (WORD)wrap(t.wHour + delta, 0, 23); break;
    case kMinute: t.wMinute = (WORD)wrap(t.wMinute + delta, 0, 59); break;
    case kSecond: t.wSecond = (WORD)wrap(t.wSecond + delta, 0, 59); break;
    default: return;
    }
    // A new year or month can be too short for the day: 31 January plus one month becomes 29
    // February 2024. The original day is not remembered, so stepping back gives 29 January.
    t.wDay = (WORD)std::min<int>(t.wDay, DaysIn(t.wYear, t.wMonth));
    // Must follow the day correction, since the weekday depends on the final date.
    t.wDayOfWeek = (WORD)DayOfWeek(t.wYear, t.wMonth, t.wDay);
}

// Answers -1 when the format has literals only, so callers must be ready to have nothing to
// select.
int FirstField(const std::vector<Segment>& segs)
{
    for (size_t i = 0; i < segs.size(); ++i)
        if (segs[i].field != kNone)
            return (int)i;
    return -1;
}

// The segment rectangles as drawn (x from 3, text measured in the window's font).
std::vector<RECT> SegmentRects(Window* w, const std::vector<Segment>& segs)
{
    std::vector<RECT> out;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectWindowFont(w, dc);
    // Segments follow each other without gaps: a first text 28 pixels wide covers 4 to 32 and the
    // next starts at 32. Painting and the click test both use these rectangles, so a click hits
    // what is seen.
    int x = 4;
    for (const Segment& s : segs) {
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, s.text.c_str(), (int)s.text.size(), &size);
        out.push_back(RECT{x, 2, x + size.cx, w->widget->height() - 2});
        x += size.cx;
    }
    DeleteDC(dc);
    return out;
}

void PaintDate(Window* w, DateState& st, HDC dc)
{
    HWND self = w->hwnd;
    const bool enabled = IsEnabledChain(w);
    HBRUSH brush = QueryCtlColor(w, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, dc, COLOR_WINDOWTEXT,
                                 enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    // The colour query can run the parent's code, which may have destroyed the control.
    if (!Live(self))
        return;
    RECT r = ClientOf(w);
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &r, brush);
    const bool updown = (w->style & DTS_UPDOWN) || (w->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
    // The button takes the 16 pixels at the right inside the border. std::max keeps it from
    // reaching past the left side of a very narrow control.
    RECT button{std::max(r.left, r.right - 16), r.top, r.right, r.bottom};
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = button;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    HBRUSH arrow = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    // The drop-down arrow is four rows, 7, 5, 3 and 1 pixels wide. An up-down picker gets a
    // dividing line instead, between its upper and lower halves.
    for (int k = 0; k < 4 && !updown; ++k) {
        RECT line{cx - 3 + k, cy - 1 + k, cx + 4 - k, cy + k};
        FillRect(dc, &line, arrow);
    }
    if (updown) {
        RECT mid{button.left + 1, cy, button.right - 1, cy + 1};
        FillRect(dc, &mid, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    SelectWindowFont(w, dc);
    SetBkMode(dc, TRANSPARENT);
    std::vector<Segment> segs = Segments(st, w->style);
    std::vector<RECT> rects = SegmentRects(w, segs);
    // Read before the loop, which changes the DC's text colour for the selected segment. This is
    // the colour left in the DC after the colour query.
    const COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    const bool focused = GetFocus() == self;
    for (size_t i = 0; i < segs.size(); ++i) {
        RECT s = rects[i];
        s.top = r.top;
        s.bottom = r.bottom;
        // Segments run from left to right, so once one starts under the button, the rest lie there
        // too. One that starts before it has its rectangle cut at the button's edge.
        if (s.left >= button.left)
            break;
        s.right = std::min(s.right, button.left);
        // The selected field is kept without focus but highlighted only with it.
        if (focused && (int)i == st.field) {
            FillRect(dc, &s, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, text);
        }
        DrawText(dc, segs[i].text.c_str(), -1, &s, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    }
}

void UserChangedDate(Window* w, DateState& st)
{
    // Used for changes by the user only; DTM_SETSYSTEMTIME redraws without notifying. The
    // notification comes last because the parent may destroy the control while handling it.
    RedrawNow(w);
    NMDATETIMECHANGE nm{};
    nm.dwFlags = st.none ? GDT_NONE : GDT_VALID;
    nm.st = st.time;
    NotifyParent(w, DTN_DATETIMECHANGE, &nm.nmhdr);
}

void NudgeSelected(Window* w, DateState& st, int delta)
{
    std::vector<Segment> segs = Segments(st, w->style);
    // The stored index can be -1, for example after a new format, or name a literal. The first
    // field is then selected and changed.
    if (st.field < 0 || st.field >= (int)segs.size() || segs[(size_t)st.field].field == kNone)
        st.field = FirstField(segs);
    if (st.field < 0)
        return;
    SYSTEMTIME before = st.time;
    Nudge(st.time, segs[(size_t)st.field].field, delta);
    // A year already at its limit does not change, and then there is neither a redraw nor a
    // notification. Comparing bytes works because SYSTEMTIME is made of WORDs only and has no
    // padding.
    if (memcmp(&before, &st.time, sizeof before) != 0)
        UserChangedDate(w, st);
}

LRESULT CALLBACK DateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<DateState>(w, message, [&](auto& s) {
        // A fresh state starts at the current local time. A date picker drops the time of day, so
        // it reports midnight until a time is set.
        GetLocalTime(&s.time);
        s.time.wMilliseconds = 0;
        if (!((w->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT))
            s.time.wHour = s.time.wMinute = s.time.wSecond = 0;
    });
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        FreeState<DateState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { PaintDate(w, *st, dc); });
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        RedrawNow(w);
        return 0;
    case WM_ENABLE:
    case kRefreshStyle:
    case WM_KILLFOCUS:
        RedrawNow(w);
        return 0;
    case WM_SETFOCUS:
        // The first focus selects the first field; a field selected earlier is kept.
        if (st->field < 0)
            st->field = FirstField(Segments(*st, w->style));
        RedrawNow(w);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
        // Taking the focus comes first: its handler selects a default field, which the click below
        // can then replace.
        SetFocus(hwnd);
        if (!Live(hwnd))
            return 0;
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        const bool updown = (w->style & DTS_UPDOWN) || (w->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
        // The 18 pixels are the 16-pixel button plus the 2-pixel sunken edge painted by PaintDate.
        // The upper half steps up, the lower half down.
        if (updown && x >= w->widget->width() - 18) {
            NudgeSelected(w, *st, y < w->widget->height() / 2 ? 1 : -1);
            return 0;
        }
        std::vector<Segment> segs = Segments(*st, w->style);
        std::vector<RECT> rects = SegmentRects(w, segs);
        // A click on a literal or beside the text leaves the selection as it was.
        for (size_t i = 0; i < segs.size(); ++i)
            if (segs[i].field != kNone && x >= rects[i].left && x < rects[i].right)
                st->field = (int)i;
        RedrawNow(w);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (delta)
            NudgeSelected(w, *st, delta > 0 ? 1 : -1);
        return 0;
    }
    case WM_KEYDOWN: {
        std::vector<Segment> segs = Segments(*st, w->style);
        int n = (int)segs.size();
        switch (wParam) {
        case VK_UP: NudgeSelected(w, *st, 1); break;
        case VK_DOWN: NudgeSelected(w, *st, -1); break;
        case VK_LEFT:
        case VK_RIGHT: {
            int step = wParam == VK_LEFT ? -1 : 1;
            int i = st->field < 0 ? FirstField(segs) : st->field;
            // Moves on to the next field, skipping literals and wrapping. In "yyyy/MM/dd", Right
            // goes from 2 over the "/" at 3 to 4, and from 4 to 0. The limit of n tries ends the
            // search when there are no fields, and n = 0 never reaches the modulo.
            for (int k = 0; k < n; ++k) {
                i = ((i + step) % n + n) % n;
                if (segs[(size_t)i].field != kNone)
                    break;
            }
            st->field = i;
            RedrawNow(w);
            break;
        }
        default: break;
        }
        return 0;
    }
    case DTM_GETSYSTEMTIME: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out)
            return GDT_ERROR;
        // The caller's structure is left untouched when there is no date, so the return value has
        // to be checked first.
        if (st->none)
            return GDT_NONE;
        *out = st->time;
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
        if (wParam == GDT_NONE) {
            // The empty state exists only for pickers created with DTS_SHOWNONE.
            if (!(w->style & DTS_SHOWNONE))
                return FALSE;
            st->none = true;
            RedrawNow(w);
            return TRUE;
        }
        const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        // A refused value leaves the current date, the empty flag and the display unchanged.
        if (wParam != GDT_VALID || !in || !ValidTime(*in))
            return FALSE;
        st->time = *in;
        st->time.wMilliseconds = 0;
        // The caller's weekday is not trusted to match its date; it is computed again.
        st->time.wDayOfWeek = (WORD)DayOfWeek(in->wYear, in->wMonth, in->wDay);
        st->none = false;
        RedrawNow(w);
        return TRUE;
    }
    case DTM_SETFORMAT: {
        const char* f = reinterpret_cast<const char*>(lParam);
        st->format = f ? std::string(f).substr(0, 256) : std::string();
        // The selection is an index into the segments of the old format and would point at the
        // wrong piece in the new one.
        st->field = -1;
        RedrawNow(w);
        return TRUE;
    }
    case DTM_GETRANGE:
        return 0;
    case DTM_SETRANGE:
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ----- tooltip -----

struct Tool {
    UINT flags = 0;
    // The window that receives the tool's notifications. It is also the tool itself unless
    // TTF_IDISHWND is set; see ToolWindow.
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    // In client coordinates of the tool window. Tools with TTF_IDISHWND cover their whole window
    // and ignore it.
    RECT rect{0, 0, 0, 0};
    std::string text;
    // Set when the text is to be asked from the owner each time the tip is shown, instead of being
    // stored in text.
    bool callback = false;
    LPARAM lParam = 0;
    HINSTANCE instance = nullptr;
};

struct TipState {
    std::vector<Tool> tools;
    bool active = true;
    int initial = 500;
    int autopop = 5000;
    int reshow = 100;
    int maxWidth = -1;
    // Index of the tool whose tip is visible, or -1. It has to be adjusted when tools are removed.
    int shown = -1;
    // The tool waiting for the show timer, or -1.
    int pending = -1;
    // The last relayed mouse position, in client coordinates of the tool window. ShowTip places
    // the tip from it when the timer fires.
    POINT at{0, 0};
    // A watch is a child of its tool's widget and dies with it. QPointer then turns null, so
    // WM_NCDESTROY does not delete it twice.
    std::vector<QPointer<QObject>> filters;
};

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

HWND ToolWindow(const Tool& t)
{
    // With TTF_IDISHWND the id is itself the tool's window handle, and hwnd is merely the window
    // to notify.
    return (t.flags & TTF_IDISHWND) ? (HWND)t.id : t.hwnd;
}

int FindTool(const TipState& st, HWND hwnd, UINT_PTR id, UINT flags)
{
    for (size_t i = 0; i < st.tools.size(); ++i) {
        const Tool& t = st.tools[i];
        // The XOR is non-zero in the TTF_IDISHWND bit only when one side has the flag and the
        // other does not, so this pass wants both to read the id in the same way.
        if (t.hwnd == hwnd && t.id == id && ((t.flags ^ flags) & TTF_IDISHWND) == 0)
            return (int)i;
    }
    // Tools are also found by window and id alone.
    for (size_t i = 0; i < st.tools.size(); ++i)
        if (st.tools[i].hwnd == hwnd && st.tools[i].id == id)
            return (int)i;
    return -1;
}

// The tool a request's TOOLINFO names; -1 for none or no TOOLINFO.
int FindTool(const TipState& st, const TOOLINFO* ti)
{
    return ti ? FindTool(st, ti->hwnd, ti->uId, ti->uFlags) : -1;
}

std::string TextOfInfo(const TOOLINFO* ti, bool* callback)
{
    *callback = false;
    if (!ti->lpszText)
        return std::string();
    // The marker must be recognised before the pointer is read as a string. The text stays empty
    // and ShowTip asks the owner for it.
    if (ti->lpszText == LPSTR_TEXTCALLBACK) {
        *callback = true;
        return std::string();
    }
    // A pointer value below 65536 is a string resource number in the given module. If loading
    // fails, the zeroed buffer yields an empty text, and ShowTip shows no tip for that.
    if (IS_INTRESOURCE(ti->lpszText)) {
        char buf[1024] = {};
        LoadString(ti->hinst, (UINT)(ULONG_PTR)ti->lpszText, buf, sizeof buf);
        return buf;
    }
    return std::string(ti->lpszText, strnlen(ti->lpszText, 4096));
}

void HideTip(Window* w, TipState& st)
{
    // Both timers and the pending tool are cancelled even when no tip is visible, so hiding also
    // stops a tip that is still waiting.
    KillTimer(w->hwnd, kShowTimer);
    KillTimer(w->hwnd, kPopTimer);
    st.pending = -1;
    if (st.shown < 0)
        return;
    int shown = st.shown;
    // Cleared before the owner is told. A message back into the control during TTN_POP then finds
    // no tip and does not send TTN_POP again.
    st.shown = -1;
    QToolTip::hideText();
    if (shown < (int)st.tools.size()) {
        Tool t = st.tools[(size_t)shown];
        NMHDR hdr{w->hwnd, t.id, TTN_POP};
        if (IsWindow(t.hwnd))
            ::SendMessage(t.hwnd, WM_NOTIFY, t.id, (LPARAM)&hdr);
    }
}

void ShowTip(Window* w, TipState& st, int index)
{
    if (index < 0 || index >= (int)st.tools.size() || !st.active)
        return;
    HWND self = w->hwnd;
    // A copy, not a reference: the owner's handlers called below may add or delete tools, which
    // would move or remove the entry.
    Tool t = st.tools[(size_t)index];
    std::string text = t.text;
    if (t.callback && IsWindow(t.hwnd)) {
        NMTTDISPINFO info{};
        info.hdr = NMHDR{self, t.id, TTN_GETDISPINFO};
        info.uFlags = t.flags;
        info.lParam = t.lParam;
        ::SendMessage(t.hwnd, WM_NOTIFY, t.id, (LPARAM)&info);
        if (!Live(self))
            return;
        // The owner fills this fixed buffer, so its last byte is forced to zero before it is used
        // as a string.
        info.szText[sizeof info.szText - 1] = 0;
        // Three kinds of answer are possible, in this order: a resource number, a pointer to text,
        // or, when the pointer is null or still the marker, the text in szText.
        if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
            char buf[1024] = {};
            LoadString(info.hinst, (UINT)(ULONG_PTR)info.lpszText, buf, sizeof buf);
            text = buf;
        } else if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) {
            text.assign(info.lpszText, strnlen(info.lpszText, 4096));
        } else {
            text = info.szText;
        }
    }
    // Without text there is no tip, and the owner gets no TTN_SHOW either.
    if (text.empty())
        return;
    QWidget* tool = WidgetOf(ToolWindow(t));
    if (!tool)
        return;
    NMHDR hdr{self, t.id, TTN_SHOW};
    ::SendMessage(t.hwnd, WM_NOTIFY, t.id, (LPARAM)&hdr);
    if (!Live(self))
        return;
    // Recorded only after the owner has handled TTN_SHOW and the control still exists. From here
    // on Relay and HideTip treat the tip as visible.
    st.shown = index;
    POINT p = st.at;
    ClientToScreen(ToolWindow(t), &p);
    QString tip = Utf16(text);
    tip.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The tip appears 20 pixels below the mouse position so that the pointer does not cover it.
    // Without a positive display time, -1 leaves the duration to Qt.
    QToolTip::showText(QPoint(p.x, p.y + 20), tip, tool, QRect(), st.autopop > 0 ? st.autopop : -1);
    // Qt hides its tip by itself, but this timer also resets the shown index and sends TTN_POP
    // through HideTip.
    if (st.autopop > 0)
        SetTimer(self, kPopTimer, (UINT)st.autopop, nullptr);
}

// A mouse message seen by a tool window.
void Relay(Window* w, TipState& st, const MSG& msg)
{
    if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST)
        return;
    // Buttons and the wheel hide the tip and cancel a waiting one.
    if (msg.message != WM_MOUSEMOVE) {
        HideTip(w, st);
        return;
    }
    POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    int hit = -1;
    for (size_t i = 0; i < st.tools.size() && hit < 0; ++i) {
        const Tool& t = st.tools[i];
        if (ToolWindow(t) != msg.hwnd)
            continue;
        // The first matching tool in the order of adding wins when rectangles overlap.
        if ((t.flags & TTF_IDISHWND) || PtInRect(&t.rect, pt))
            hit = (int)i;
    }
    // Stored before any tip is shown, since ShowTip reads its position from here.
    st.at = pt;
    // Moving within the tool whose tip is visible neither restarts the delay nor moves the tip.
    if (hit == st.shown && hit >= 0)
        return;
    if (hit < 0) {
        HideTip(w, st);
        return;
    }
    if (st.shown >= 0)
        HideTip(w, st);
    if (!st.active)
        return;
    // Without TTS_ALWAYSTIP, tips appear only over the active top-level window. When no window is
    // active at all, the tip is allowed.
    if ((w->style & TTS_ALWAYSTIP) == 0) {
        HWND top = GetAncestor(msg.hwnd, GA_ROOT);
        if (top && GetActiveWindow() && GetActiveWindow() != top)
            return;
    }
    if (st.initial <= 0) {
        ShowTip(w, st, hit);
    } else {
        st.pending = hit;
        // Setting a timer with the same id restarts it, so each further move delays the tip and it
        // appears once the mouse has rested for the initial delay.
        SetTimer(w->hwnd, kShowTimer, (UINT)st.initial, nullptr);
    }
}

// Watches a tool window's mouse for TTF_SUBCLASS (the window procedure stays as it is).
class ToolWatch : public QObject {
public:
    // Making the tool's widget the parent ties the watch's life to it. The tooltip is held as a
    // handle, because it can go away first.
    ToolWatch(QWidget* tool, HWND tip, HWND toolHwnd) : QObject(tool), m_tip(tip), m_tool(toolHwnd) {}
    // Turns Qt mouse events into the messages a program would relay by hand. Each path returns
    // false, so the tool still gets its events.
    bool eventFilter(QObject*, QEvent* e) override
    {
        UINT message = 0;
        switch (e->type()) {
        case QEvent::MouseMove: message = WM_MOUSEMOVE; break;
        // Any button is reported as a left press. Relay hides the tip for every mouse message that
        // is not a move, so the difference does not matter.
        case QEvent::MouseButtonPress: message = WM_LBUTTONDOWN; break;
        case QEvent::Leave: message = WM_MOUSELEAVE; break;
        default: return false;
        }
        if (!IsWindow(m_tip))
            return false;
        MSG msg{};
        msg.hwnd = m_tool;
        msg.message = message;
        // WM_MOUSELEAVE lies outside the mouse message range that Relay accepts, so leaving the
        // tool is sent as TTM_POP instead.
        if (message == WM_MOUSELEAVE) {
            ::SendMessage(m_tip, TTM_POP, 0, 0);
            return false;
        }
        // The cast is valid because only move and press events get this far; leave events returned
        // above.
        QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        msg.lParam = MAKELPARAM(p.x(), p.y());
        ::SendMessage(m_tip, TTM_RELAYEVENT, 0, (LPARAM)&msg);
        return false;
    }

private:
    HWND m_tip;
    HWND m_tool;
};

LRESULT CALLBACK TipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<TipState>(w, message, [](TipState&) {
        // Tips show at once, without fading in.
        QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
        QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    });
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        // Only the visible text is removed here; the owner gets no TTN_POP while the control is
        // being destroyed.
        if (st->shown >= 0)
            QToolTip::hideText();
        // The tools usually outlive the tooltip, so their watches must be removed here. Deleting a
        // QObject also takes it off the widget's list of event filters.
        for (auto& f : st->filters)
            if (f)
                delete f.data();
        FreeState<TipState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Window timers repeat until killed, so the show timer is stopped first to fire once
            // per wait.
            KillTimer(hwnd, kShowTimer);
            int pending = st->pending;
            st->pending = -1;
            ShowTip(w, *st, pending);
        } else if (wParam == kPopTimer) {
            HideTip(w, *st);
        }
        return 0;
    case TTM_ACTIVATE:
        st->active = wParam != 0;
        if (!st->active)
            HideTip(w, *st);
        return 0;
    case TTM_ADDTOOL: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        // Callers may pass an older, shorter TOOLINFO that ends before lParam. Anything smaller
        // lacks fields that are read below.
        if (!ti || ti->cbSize < offsetof(TOOLINFO, lParam) || st->tools.size() >= 4096)
            return FALSE;
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = ti->rect;
        t.instance = ti->hinst;
        // lParam is read only when the caller's structure is long enough to contain it.
        t.lParam = ti->cbSize >= offsetof(TOOLINFO, lpReserved) ? ti->lParam : 0;
        t.text = TextOfInfo(ti, &t.callback);
        if (t.flags & TTF_SUBCLASS) {
            HWND toolHwnd = ToolWindow(t);
            // With no widget behind the handle the tool is still added, but its mouse messages
            // then have to be relayed by the program.
            if (QWidget* tool = WidgetOf(toolHwnd)) {
                auto* watch = new ToolWatch(tool, hwnd, toolHwnd);
                tool->installEventFilter(watch);
                st->filters.emplace_back(watch);
            }
        }
        st->tools.push_back(std::move(t));
        return TRUE;
    }
    case TTM_DELTOOL: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        const int i = FindTool(*st, ti);
        if (i < 0)
            return 0;
        // Hidden before the erase, because HideTip looks the tool up by its index to tell the
        // owner.
        if (st->shown == i)
            HideTip(w, *st);
        st->tools.erase(st->tools.begin() + i);
        // Later tools move down one place, so the visible tip's index moves with them.
        if (st->shown > i)
            --st->shown;
        return 0;
    }
    case TTM_NEWTOOLRECT:
    case TTM_UPDATETIPTEXT:
    case TTM_SETTOOLINFO: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        const int i = FindTool(*st, ti);
        if (i < 0)
            return 0;
        Tool& t = st->tools[(size_t)i];
        if (message != TTM_UPDATETIPTEXT)
            t.rect = ti->rect;
        if (message != TTM_NEWTOOLRECT) {
            t.text = TextOfInfo(ti, &t.callback);
            // The TTF_SUBCLASS flag stays as it was when the tool was added, since only
            // TTM_ADDTOOL installs a watch.
            if (message == TTM_SETTOOLINFO)
                t.flags = (t.flags & TTF_SUBCLASS) | (ti->uFlags & ~TTF_SUBCLASS);
            if (st->shown == i) {
                // Resetting the index and showing again replaces the visible text without a
                // TTN_POP.
                st->shown = -1;
                ShowTip(w, *st, i);
            }
        }
        return 0;
    }
    case TTM_GETTOOLINFO:
    case TTM_GETTEXT: {
        auto* ti = reinterpret_cast<TOOLINFO*>(lParam);
        const int i = FindTool(*st, ti);
        // Also catches a null TOOLINFO, for which FindTool answers -1, so ti may be used below.
        if (i < 0)
            return FALSE;
        const Tool& t = st->tools[(size_t)i];
        if (message == TTM_GETTOOLINFO) {
            ti->uFlags = t.flags;
            ti->rect = t.rect;
            ti->hinst = t.instance;
            if (ti->cbSize >= offsetof(TOOLINFO, lpReserved))
                ti->lParam = t.lParam;
        }
        // The caller's buffer holds 80 characters (the classic contract) unless wParam says more.
        if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACK && !IS_INTRESOURCE(ti->lpszText)) {
            size_t room = message == TTM_GETTEXT && wParam ? (size_t)wParam : 80;
            // room includes the terminating zero and is at least 1, so room - 1 cannot underflow.
            // The usual 80 lets 79 bytes of text through.
            size_t n = std::min(t.text.size(), room - 1);
            memcpy(ti->lpszText, t.text.data(), n);
            ti->lpszText[n] = 0;
        }
        return TRUE;
    }
    case TTM_GETTOOLCOUNT:
        return (LRESULT)st->tools.size();
    case TTM_RELAYEVENT:
        if (const MSG* m = reinterpret_cast<const MSG*>(lParam))
            Relay(w, *st, *m);
        return 0;
    case TTM_SETDELAYTIME: {
        // The word is signed, and a negative value restores the default delay.
        int v = (short)LOWORD(lParam);
        switch (wParam) {
        case TTDT_AUTOMATIC:
            st->initial = v < 0 ? 500 : v;
            // The automatic setting derives the other two delays from one value: 500 gives an
            // initial delay of 500, 5000 until hiding and 100 for reshowing, the same as the
            // defaults.
            st->autopop = v < 0 ? 5000 : v * 10;
            st->reshow = v < 0 ? 100 : v / 5;
            break;
        case TTDT_INITIAL: st->initial = v < 0 ? 500 : v; break;
        case TTDT_AUTOPOP: st->autopop = v < 0 ? 5000 : v; break;
        case TTDT_RESHOW: st->reshow = v < 0 ? 100 : v; break;
        default: break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        switch (wParam) {
        case TTDT_INITIAL:
        case TTDT_AUTOMATIC: return st->initial;
        case TTDT_AUTOPOP: return st->autopop;
        case TTDT_RESHOW: return st->reshow;
        default: return 0;
        }
    case TTM_SETMAXTIPWIDTH: {
        int old = st->maxWidth;
        st->maxWidth = (int)lParam;
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return st->maxWidth;
    case TTM_POP:
        HideTip(w, *st);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

// Has to run before a program creates any of these controls, since a window can be created only
// from a registered class.
void RegisterCommonClasses()
{
    // CS_HREDRAW and CS_VREDRAW request a full repaint on resizing. The bar's length depends on
    // the window size, as do the tab page's frame and the up-down halves in the classes below.
    RegisterStandardClass(PROGRESS_CLASS, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, ProgressProc, sizeof(void*),
                          ControlKind::None);
    RegisterStandardClass(WC_TABCONTROL, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, TabProc, sizeof(void*),
                          ControlKind::None);
    RegisterStandardClass(UPDOWN_CLASS, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, UpDownProc, sizeof(void*),
                          ControlKind::None);
    RegisterStandardClass(DATETIMEPICK_CLASS, CS_DBLCLKS | CS_PARENTDC, DateProc, sizeof(void*), ControlKind::None);
    RegisterStandardClass(TOOLTIPS_CLASS, CS_DBLCLKS | CS_SAVEBITS, TipProc, sizeof(void*), ControlKind::None);
    RegisterTrackbarClass();
    RegisterAnimateClass();
}

} // namespace winui
