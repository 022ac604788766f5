// List box and drop-list combo box, painted by the layer on the window's
// surface. The combo box's list is a popup list box sharing its items.
#include "platform/winui/ControlsImpl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/PaintControl.h"

#include "platform/win32/Mbcs.h"

#include <algorithm>
#include <cstring>

namespace winui {

namespace {

constexpr int kScrollWidth = 16;
constexpr int kMaxItems = 1 << 20;

struct ListItem {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
};

struct ListState {
    std::vector<ListItem> items;
    int cur = -1;   // single selection
    int caret = 0;  // focus item
    int anchor = 0; // extended selection
    int top = 0;
    int itemHeight = 0;
    bool clicked = false;
    HWND combo = nullptr; // the combo box a drop-down list belongs to
    bool borrowed = false;
};

struct ComboState {
    ListState list;
    HWND drop = nullptr;
    // The edit of a drop-down combo (CBS_DROPDOWN); null for a drop list.
    HWND edit = nullptr;
    bool dropped = false;
    int dropHeight = 100;
    int beforeDrop = -1;
};

// ----- the item model (shared by the list box and the combo box) -----

bool IsMulti(DWORD style)
{
    return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

int CompareText(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str());
}

int InsertItem(ListState& st, int index, const char* text, LPARAM lParam, bool hasStrings, bool sorted)
{
    if ((int)st.items.size() >= kMaxItems)
        return LB_ERRSPACE;
    ListItem item;
    if (hasStrings)
        item.text = text ? text : "";
    else
        item.data = (ULONG_PTR)lParam;
    int n = (int)st.items.size();
    if (sorted && hasStrings) {
        index = 0;
        while (index < n && CompareText(st.items[(size_t)index].text, item.text) <= 0)
            ++index;
    } else if (index < 0 || index > n) {
        if (index > n)
            return LB_ERR;
        index = n;
    }
    st.items.insert(st.items.begin() + index, std::move(item));
    if (st.cur >= index)
        ++st.cur;
    return index;
}

int DeleteItem(ListState& st, int index)
{
    if (index < 0 || index >= (int)st.items.size())
        return LB_ERR;
    st.items.erase(st.items.begin() + index);
    if (st.cur == index)
        st.cur = -1;
    else if (st.cur > index)
        --st.cur;
    int n = (int)st.items.size();
    st.caret = std::clamp(st.caret, 0, std::max(n - 1, 0));
    st.top = std::clamp(st.top, 0, std::max(n - 1, 0));
    return n;
}

// The index of the first item after start (wrapping) whose text starts
// with (or equals) text, case-insensitively; LB_ERR when none.
int FindItem(const ListState& st, int start, const char* text, bool exact, bool hasStrings, LPARAM data)
{
    int n = (int)st.items.size();
    if (n == 0)
        return LB_ERR;
    if (start < -1 || start >= n)
        start = -1;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        const ListItem& it = st.items[(size_t)i];
        if (!hasStrings) {
            if (it.data == (ULONG_PTR)data)
                return i;
            continue;
        }
        if (!text)
            return LB_ERR;
        size_t len = strlen(text);
        if (exact ? CompareText(it.text, text) == 0
                  : it.text.size() >= len && _mbsnbicmp(it.text.c_str(), text, len) == 0)
            return i;
    }
    return LB_ERR;
}

int CopyText(const ListState& st, int index, char* out, bool hasStrings)
{
    if (index < 0 || index >= (int)st.items.size() || !out)
        return LB_ERR;
    const ListItem& it = st.items[(size_t)index];
    if (!hasStrings) {
        memcpy(out, &it.data, sizeof it.data);
        return (int)sizeof it.data;
    }
    memcpy(out, it.text.c_str(), it.text.size() + 1);
    return (int)it.text.size();
}

// ----- list box -----

bool HasStrings(const Window* w)
{
    DWORD s = w->style;
    if (w->cls->name == WC_COMBOLBOX || w->cls->name == WC_COMBOBOX)
        return !(s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (s & CBS_HASSTRINGS);
    return !(s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (s & LBS_HASSTRINGS);
}

bool IsOwnerDraw(const Window* w)
{
    return (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

ListState* ListOf(Window* w)
{
    return StateOf<ListState>(w);
}

RECT Inner(Window* w)
{
    RECT r{0, 0, w->widget->width(), w->widget->height()};
    if (w->exStyle & WS_EX_CLIENTEDGE)
        InflateRect(&r, -2, -2);
    else if (w->style & WS_BORDER)
        InflateRect(&r, -1, -1);
    if (w->style & WS_VSCROLL)
        r.right = std::max(r.left, r.right - kScrollWidth);
    return r;
}

int VisibleCount(Window* w, const ListState& st)
{
    RECT r = Inner(w);
    return std::max(1, (int)(r.bottom - r.top) / std::max(1, st.itemHeight));
}

void EnsureVisible(Window* w, ListState& st, int index)
{
    int n = (int)st.items.size();
    if (index < 0 || index >= n)
        return;
    int visible = VisibleCount(w, st);
    if (index < st.top)
        st.top = index;
    else if (index >= st.top + visible)
        st.top = index - visible + 1;
    st.top = std::clamp(st.top, 0, std::max(0, n - 1));
}

RECT ItemRect(Window* w, const ListState& st, int index)
{
    RECT in = Inner(w);
    int y = in.top + (index - st.top) * st.itemHeight;
    return RECT{in.left, y, in.right, y + st.itemHeight};
}

int ItemAt(Window* w, const ListState& st, int x, int y)
{
    RECT in = Inner(w);
    if (x < in.left || x >= in.right || y < in.top || y >= in.bottom)
        return -1;
    int i = st.top + (y - (int)in.top) / std::max(1, st.itemHeight);
    return i < (int)st.items.size() ? i : -1;
}

bool IsSelected(const Window* w, const ListState& st, int i)
{
    return IsMulti(w->style) ? st.items[(size_t)i].selected : st.cur == i;
}

void PaintList(Window* w, ListState& st, HDC dc)
{
    HWND self = w->hwnd;
    const bool disabled = !IsEnabledChain(w);
    HBRUSH brush = QueryCtlColor(w, disabled ? WM_CTLCOLORSTATIC : WM_CTLCOLORLISTBOX, dc, COLOR_WINDOWTEXT,
                                 COLOR_WINDOW);
    if (!Live(self))
        return;
    RECT client{0, 0, w->widget->width(), w->widget->height()};
    RECT frame = client;
    if (w->exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    else if (w->style & WS_BORDER) {
        FrameRect(dc, &frame, (HBRUSH)GetStockObject(BLACK_BRUSH));
        InflateRect(&frame, -1, -1);
    }
    RECT in = Inner(w);
    FillRect(dc, &in, brush);
    const COLORREF text = GetTextColor(dc);
    const COLORREF back = GetBkColor(dc);
    SelectWindowFont(w, dc);
    SetBkMode(dc, TRANSPARENT);
    int n = (int)st.items.size();
    const bool focused = GetFocus() == self;
    for (int i = st.top; i < n; ++i) {
        RECT r = ItemRect(w, st, i);
        if (r.top >= in.bottom)
            break;
        const bool sel = IsSelected(w, st, i);
        if (IsOwnerDraw(w)) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = st.combo ? ODT_COMBOBOX : ODT_LISTBOX;
            dis.CtlID = (UINT)w->id;
            dis.itemID = (UINT)i;
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (sel ? ODS_SELECTED : 0) | (focused && i == st.caret ? ODS_FOCUS : 0) |
                            (disabled ? ODS_DISABLED : 0);
            dis.hwndItem = self;
            dis.hDC = dc;
            dis.rcItem = r;
            dis.itemData = st.items[(size_t)i].data;
            int saved = SaveDC(dc);
            IntersectClipRect(dc, in.left, in.top, in.right, in.bottom);
            Window* target = st.combo ? Live(st.combo) : w;
            if (target) {
                dis.CtlID = (UINT)target->id;
                SendOwnerDraw(target, WM_DRAWITEM, &dis);
            }
            RestoreDC(dc, saved);
            if (!Live(self))
                return;
            continue;
        }
        if (sel) {
            HBRUSH hl = GetSysColorBrush(COLOR_HIGHLIGHT);
            FillRect(dc, &r, hl);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : text);
        }
        RECT t = r;
        t.left += 2;
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        if (w->style & LBS_USETABSTOPS)
            format |= DT_EXPANDTABS;
        DrawText(dc, st.items[(size_t)i].text.c_str(), -1, &t, format);
        if (focused && i == st.caret)
            DrawFocusRect(dc, &r);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    if (w->style & WS_VSCROLL) {
        RECT bar{in.right, in.top, in.right + kScrollWidth, in.bottom};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_SCROLLBAR));
        int visible = VisibleCount(w, st);
        if (n > visible) {
            int track = bar.bottom - bar.top;
            int thumb = std::max(8, track * visible / n);
            int y = bar.top + (track - thumb) * st.top / std::max(1, n - visible);
            RECT t{bar.left, y, bar.right, std::min<LONG>(y + thumb, bar.bottom)};
            FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
        }
    }
}

void ListNotify(Window* w, ListState& st, WORD code)
{
    if (st.combo)
        return;
    if ((w->style & LBS_NOTIFY) || code == (WORD)LBN_ERRSPACE)
        NotifyParent(w, code);
}

// Moves the selection to index as the user does.
void SelectByUser(Window* w, ListState& st, int index, bool shift, bool control)
{
    int n = (int)st.items.size();
    if (n == 0)
        return;
    index = std::clamp(index, 0, n - 1);
    if (w->style & LBS_MULTIPLESEL) {
        st.caret = index;
    } else if (w->style & LBS_EXTENDEDSEL) {
        if (shift) {
            int a = std::min(st.anchor, index), b = std::max(st.anchor, index);
            if (!control)
                for (auto& it : st.items)
                    it.selected = false;
            for (int i = a; i <= b; ++i)
                st.items[(size_t)i].selected = true;
        } else if (control) {
            st.items[(size_t)index].selected = !st.items[(size_t)index].selected;
            st.anchor = index;
        } else {
            for (auto& it : st.items)
                it.selected = false;
            st.items[(size_t)index].selected = true;
            st.anchor = index;
        }
        st.caret = index;
    } else {
        st.cur = index;
        st.caret = index;
    }
    EnsureVisible(w, st, index);
    RedrawNow(w);
}

struct ComboHooks {
    // The combo box takes the item the user chose in its list (ok) or not.
    void (*close)(Window* combo, bool ok);
};
ComboHooks g_comboHooks{};

LRESULT ListMessage(Window* w, ListState& st, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (w->cls->name == WC_COMBOLBOX && cs && cs->lpCreateParams) {
            auto* shared = static_cast<ListState*>(cs->lpCreateParams);
            memcpy(w->extra.data(), &shared, sizeof shared);
        } else {
            ListState* st = MakeState<ListState>(w);
            st->itemHeight = LineHeight(w) + 2;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    ListState* st = ListOf(w);
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        if (w->cls->name == WC_COMBOLBOX) {
            ListState* none = nullptr;
            memcpy(w->extra.data(), &none, sizeof none);
        } else {
            FreeState<ListState>(w);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    bool handled = true;
    LRESULT r = ListMessage(w, *st, message, wParam, lParam, &handled);
    return handled ? r : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT ListMessage(Window* w, ListState& st, UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    HWND hwnd = w->hwnd;
    const bool strings = HasStrings(w);
    const bool multi = IsMulti(w->style);
    const int n = (int)st.items.size();
    switch (message) {
    case WM_CREATE:
        if (IsOwnerDraw(w) && !st.combo) {
            MEASUREITEMSTRUCT mis{ODT_LISTBOX, (UINT)w->id, 0, (UINT)w->widget->width(), (UINT)st.itemHeight, 0};
            SendOwnerDraw(w, WM_MEASUREITEM, &mis);
            if (Live(hwnd) && mis.itemHeight > 0 && mis.itemHeight < 256)
                st.itemHeight = (int)mis.itemHeight;
        }
        return 0;
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        if (!IsOwnerDraw(w))
            st.itemHeight = LineHeight(w) + 2;
        RedrawNow(w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { PaintList(w, st, dc); });
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        RedrawNow(w);
        ListNotify(w, st, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        RedrawNow(w);
        ListNotify(w, st, LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
    case kRefreshStyle:
        RedrawNow(w);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (st.combo) {
            int i = ItemAt(w, st, x, y);
            if (i < 0 && (x < 0 || y < 0 || x >= w->widget->width() || y >= w->widget->height())) {
                if (Window* c = Live(st.combo); c && g_comboHooks.close)
                    g_comboHooks.close(c, false);
            } else if (i >= 0) {
                st.caret = i;
                RedrawNow(w);
            }
            return 0;
        }
        SetFocus(hwnd);
        if (!Live(hwnd))
            return 0;
        int i = ItemAt(w, st, x, y);
        if (i < 0)
            return 0;
        bool shift = (wParam & MK_SHIFT) != 0, control = (wParam & MK_CONTROL) != 0;
        if (w->style & LBS_MULTIPLESEL) {
            st.items[(size_t)i].selected = !st.items[(size_t)i].selected;
            st.caret = i;
            RedrawNow(w);
        } else {
            SelectByUser(w, st, i, shift, control);
        }
        st.clicked = true;
        SetCapture(hwnd);
        if (message == WM_LBUTTONDBLCLK)
            ListNotify(w, st, LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (st.clicked && GetCapture() == hwnd && !multi) {
            int i = ItemAt(w, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (i >= 0 && i != st.cur)
                SelectByUser(w, st, i, false, false);
        } else if (st.combo) {
            int i = ItemAt(w, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (i >= 0 && i != st.caret) {
                st.caret = i;
                RedrawNow(w);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (st.combo) {
            int i = ItemAt(w, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (i >= 0) {
                st.caret = i;
                if (Window* c = Live(st.combo); c && g_comboHooks.close)
                    g_comboHooks.close(c, true);
            }
            return 0;
        }
        if (st.clicked) {
            st.clicked = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (Live(hwnd))
                ListNotify(w, st, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        st.clicked = false;
        return 0;
    case WM_MOUSEWHEEL: {
        int lines = -3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        int top = std::clamp(st.top + lines, 0, std::max(0, n - VisibleCount(w, st)));
        if (top != st.top) {
            st.top = top;
            RedrawNow(w);
        }
        return 0;
    }
    case WM_VSCROLL: {
        int visible = VisibleCount(w, st);
        int top = st.top;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= visible; break;
        case SB_PAGEDOWN: top += visible; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = n; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = (short)HIWORD(wParam); break;
        default: break;
        }
        st.top = std::clamp(top, 0, std::max(0, n - visible));
        RedrawNow(w);
        return 0;
    }
    case WM_KEYDOWN: {
        if (n == 0)
            return 0;
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        int from = multi ? st.caret : std::max(st.cur, 0);
        int to = from;
        int visible = VisibleCount(w, st);
        switch (wParam) {
        case VK_UP: to = st.cur < 0 && !multi ? 0 : from - 1; break;
        case VK_DOWN: to = st.cur < 0 && !multi ? 0 : from + 1; break;
        case VK_PRIOR: to = from - visible + 1; break;
        case VK_NEXT: to = from + visible - 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_SPACE:
            if (w->style & LBS_MULTIPLESEL) {
                st.items[(size_t)st.caret].selected = !st.items[(size_t)st.caret].selected;
                RedrawNow(w);
                ListNotify(w, st, LBN_SELCHANGE);
            }
            return 0;
        default: return 0;
        }
        to = std::clamp(to, 0, n - 1);
        if (to == from && !(st.cur < 0 && !multi))
            return 0;
        SelectByUser(w, st, to, shift, control);
        ListNotify(w, st, LBN_SELCHANGE);
        return 0;
    }
    case WM_CHAR: {
        if (!strings || n == 0 || wParam < 0x20)
            return 0;
        char prefix[2] = {(char)wParam, 0};
        int i = FindItem(st, multi ? st.caret : st.cur, prefix, false, true, 0);
        if (i >= 0) {
            SelectByUser(w, st, i, false, false);
            ListNotify(w, st, LBN_SELCHANGE);
        }
        return 0;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        int r = InsertItem(st, message == LB_ADDSTRING ? -1 : (int)(INT_PTR)wParam,
                           reinterpret_cast<const char*>(lParam), lParam, strings,
                           message == LB_ADDSTRING && (w->style & LBS_SORT));
        if (r == LB_ERRSPACE)
            ListNotify(w, st, LBN_ERRSPACE);
        RedrawNow(w);
        return r;
    }
    case LB_DELETESTRING: {
        int r = DeleteItem(st, (int)(INT_PTR)wParam);
        RedrawNow(w);
        return r;
    }
    case LB_RESETCONTENT:
        st.items.clear();
        st.cur = -1;
        st.caret = st.anchor = st.top = 0;
        RedrawNow(w);
        return 0;
    case LB_GETCOUNT:
        return n;
    case LB_SETCURSEL: {
        if (multi)
            return LB_ERR;
        int i = (int)(INT_PTR)wParam;
        if (i < 0 || i >= n) {
            st.cur = -1;
            RedrawNow(w);
            return LB_ERR;
        }
        st.cur = st.caret = i;
        EnsureVisible(w, st, i);
        RedrawNow(w);
        return i;
    }
    case LB_GETCURSEL:
        if (multi)
            return n ? st.caret : LB_ERR;
        return st.cur >= 0 ? st.cur : LB_ERR;
    case LB_SETSEL: {
        if (!multi)
            return LB_ERR;
        int i = (int)lParam;
        if (i == -1) {
            for (auto& it : st.items)
                it.selected = wParam != 0;
        } else if (i >= 0 && i < n) {
            st.items[(size_t)i].selected = wParam != 0;
            st.caret = st.anchor = i;
        } else {
            return LB_ERR;
        }
        RedrawNow(w);
        return 0;
    }
    case LB_GETSEL: {
        int i = (int)(INT_PTR)wParam;
        if (i < 0 || i >= n)
            return LB_ERR;
        return IsSelected(w, st, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
        if (!multi)
            return LB_ERR;
        return std::count_if(st.items.begin(), st.items.end(), [](const ListItem& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
        if (!multi)
            return LB_ERR;
        int* out = reinterpret_cast<int*>(lParam);
        int room = (int)wParam, k = 0;
        for (int i = 0; i < n && out && k < room; ++i)
            if (st.items[(size_t)i].selected)
                out[k++] = i;
        return k;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!multi)
            return LB_ERR;
        int a = message == LB_SELITEMRANGE ? LOWORD(lParam) : (int)(INT_PTR)wParam;
        int b = message == LB_SELITEMRANGE ? HIWORD(lParam) : (int)lParam;
        bool select = message == LB_SELITEMRANGE ? wParam != 0 : a <= b;
        if (a > b)
            std::swap(a, b);
        for (int i = std::max(a, 0); i <= std::min(b, n - 1); ++i)
            st.items[(size_t)i].selected = select;
        RedrawNow(w);
        return 0;
    }
    case LB_GETTEXT:
        return CopyText(st, (int)(INT_PTR)wParam, reinterpret_cast<char*>(lParam), strings);
    case LB_GETTEXTLEN: {
        int i = (int)(INT_PTR)wParam;
        if (i < 0 || i >= n)
            return LB_ERR;
        return strings ? (LRESULT)st.items[(size_t)i].text.size() : (LRESULT)sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA: {
        int i = (int)(INT_PTR)wParam;
        return i >= 0 && i < n ? (LRESULT)st.items[(size_t)i].data : LB_ERR;
    }
    case LB_SETITEMDATA: {
        int i = (int)(INT_PTR)wParam;
        if (i < 0 || i >= n)
            return LB_ERR;
        st.items[(size_t)i].data = (ULONG_PTR)lParam;
        return TRUE;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return FindItem(st, (int)(INT_PTR)wParam, reinterpret_cast<const char*>(lParam),
                        message == LB_FINDSTRINGEXACT, strings, lParam);
    case LB_SELECTSTRING: {
        int i = FindItem(st, (int)(INT_PTR)wParam, reinterpret_cast<const char*>(lParam), false, strings, lParam);
        if (i < 0 || multi)
            return i < 0 ? LB_ERR : i;
        st.cur = st.caret = i;
        EnsureVisible(w, st, i);
        RedrawNow(w);
        return i;
    }
    case LB_GETTOPINDEX:
        return st.top;
    case LB_SETTOPINDEX: {
        int i = (int)(INT_PTR)wParam;
        if (i < 0 || (i >= n && n > 0))
            return LB_ERR;
        st.top = i;
        RedrawNow(w);
        return 0;
    }
    case LB_GETITEMRECT: {
        int i = (int)(INT_PTR)wParam;
        RECT* out = reinterpret_cast<RECT*>(lParam);
        if (!out || i < 0 || (i >= n && !(i == 0 && n == 0)))
            return LB_ERR;
        *out = ItemRect(w, st, i);
        return 1;
    }
    case LB_GETITEMHEIGHT:
        return st.itemHeight;
    case LB_SETITEMHEIGHT: {
        int h = LOWORD(lParam);
        if (h <= 0 || h > 255)
            return LB_ERR;
        st.itemHeight = h;
        RedrawNow(w);
        return 0;
    }
    case LB_ITEMFROMPOINT: {
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        int i = ItemAt(w, st, x, y);
        if (i >= 0)
            return MAKELONG(i, 0);
        RECT in = Inner(w);
        int guess = st.top + std::max(0, (y - (int)in.top)) / std::max(1, st.itemHeight);
        return MAKELONG(std::clamp(guess, 0, std::max(n - 1, 0)), 1);
    }
    case LB_GETCARETINDEX:
        return st.caret;
    case LB_SETCARETINDEX: {
        int i = (int)(INT_PTR)wParam;
        if (i < 0 || i >= n)
            return LB_ERR;
        st.caret = i;
        EnsureVisible(w, st, i);
        RedrawNow(w);
        return 0;
    }
    case LB_GETANCHORINDEX:
        return st.anchor;
    case LB_SETANCHORINDEX: {
        int i = (int)(INT_PTR)wParam;
        if (i < 0 || i >= n)
            return LB_ERR;
        st.anchor = i;
        return 0;
    }
    default:
        *handled = false;
        return 0;
    }
}

// ----- combo box (drop list, and drop-down with an edit) -----

int FaceHeight(Window* w);

bool IsEditableCombo(const Window* w)
{
    return (w->style & 3u) == CBS_DROPDOWN;
}

// A chosen item's text becomes the combo's (and its edit's) text.
void SyncComboText(Window* w, ComboState& st)
{
    int i = st.list.cur;
    w->text = i >= 0 && i < (int)st.list.items.size() && HasStrings(w) ? st.list.items[(size_t)i].text : std::string();
    if (st.edit && IsWindow(st.edit))
        SetWindowText(st.edit, w->text.c_str());
}

// The edit covers the face left of the button.
void PlaceComboEdit(Window* w, ComboState& st)
{
    if (!st.edit || !IsWindow(st.edit))
        return;
    const int width = w->widget->width();
    const int height = FaceHeight(w);
    SetWindowPos(st.edit, nullptr, 3, 3, std::max(width - 6 - kScrollWidth, 1), std::max(height - 6, 1),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

int FaceHeight(Window* w)
{
    return LineHeight(w) + 8;
}

void CloseDrop(Window* w, bool ok);

void OpenDrop(Window* w, ComboState& st)
{
    if (st.dropped)
        return;
    HWND self = w->hwnd;
    NotifyParent(w, CBN_DROPDOWN);
    if (!Live(self))
        return;
    int face = w->widget->height();
    int n = (int)st.list.items.size();
    int height = std::clamp(n * st.list.itemHeight + 2, st.list.itemHeight + 2, std::max(st.dropHeight - face, st.list.itemHeight + 2));
    POINT at{0, face};
    ClientToScreen(self, &at);
    if (!st.drop || !IsWindow(st.drop)) {
        Window* top = TopLevelOf(w);
        st.drop = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_COMBOLBOX, "",
                                 WS_POPUP | WS_BORDER | (n * st.list.itemHeight + 2 > height ? WS_VSCROLL : 0u) |
                                     (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS)),
                                 at.x, at.y, w->widget->width(), height, top ? top->hwnd : nullptr, nullptr, nullptr,
                                 &st.list);
        if (!st.drop || !Live(self))
            return;
        if (Window* d = Live(st.drop)) {
            d->font = w->font;
            d->id = w->id;
        }
    } else {
        SetWindowPos(st.drop, nullptr, at.x, at.y, w->widget->width(), height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    st.list.combo = self;
    st.beforeDrop = st.list.cur;
    st.list.caret = std::max(st.list.cur, 0);
    if (Window* d = Live(st.drop))
        EnsureVisible(d, st.list, st.list.caret);
    st.dropped = true;
    if (QWidget* popup = WidgetOf(st.drop))
        popup->setAttribute(Qt::WA_ShowWithoutActivating);
    ShowWindow(st.drop, SW_SHOWNOACTIVATE);
    SetCapture(st.drop);
    RedrawNow(w);
}

void CloseDrop(Window* w, bool ok)
{
    auto* st = StateOf<ComboState>(w);
    if (!st || !st->dropped)
        return;
    HWND self = w->hwnd;
    st->dropped = false;
    if (GetCapture() == st->drop)
        ReleaseCapture();
    if (st->drop)
        ShowWindow(st->drop, SW_HIDE);
    RedrawNow(w);
    bool changed = false;
    if (ok && st->list.caret >= 0 && st->list.caret < (int)st->list.items.size()) {
        changed = st->list.caret != st->beforeDrop;
        st->list.cur = st->list.caret;
        SyncComboText(w, *st);
        if (changed)
            NotifyParent(w, CBN_SELCHANGE);
        if (!Live(self))
            return;
    }
    NotifyParent(w, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (Live(self))
        NotifyParent(w, CBN_CLOSEUP);
}

void SelectInCombo(Window* w, ComboState& st, int index)
{
    int n = (int)st.list.items.size();
    if (n == 0)
        return;
    index = std::clamp(index, 0, n - 1);
    if (index == st.list.cur)
        return;
    st.list.cur = st.list.caret = index;
    SyncComboText(w, st);
    RedrawNow(w);
    NotifyParent(w, CBN_SELCHANGE);
}

void PaintCombo(Window* w, ComboState& st, HDC dc)
{
    HWND self = w->hwnd;
    const bool disabled = !IsEnabledChain(w);
    HBRUSH brush = QueryCtlColor(w, disabled ? WM_CTLCOLORSTATIC : WM_CTLCOLORLISTBOX, dc, COLOR_WINDOWTEXT,
                                 disabled ? COLOR_BTNFACE : COLOR_WINDOW);
    if (!Live(self))
        return;
    RECT r{0, 0, w->widget->width(), w->widget->height()};
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    RECT button{std::max(r.left, r.right - kScrollWidth), r.top, r.right, r.bottom};
    RECT face{r.left, r.top, button.left, r.bottom};
    FillRect(dc, &face, brush);
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = button;
    DrawEdge(dc, &edge, st.dropped ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
    // The arrow.
    HBRUSH arrow = GetSysColorBrush(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    for (int k = 0; k < 4; ++k) {
        RECT line{cx - 3 + k, cy + k, cx + 4 - k, cy + k + 1};
        FillRect(dc, &line, arrow);
    }
    const bool focused = GetFocus() == self && !st.dropped;
    int i = st.list.cur;
    RECT item = face;
    InflateRect(&item, -1, -1);
    if (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = (UINT)w->id;
        dis.itemID = (UINT)i;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0);
        dis.hwndItem = self;
        dis.hDC = dc;
        dis.rcItem = item;
        dis.itemData = i >= 0 && i < (int)st.list.items.size() ? st.list.items[(size_t)i].data : 0;
        SelectWindowFont(w, dc);
        SendOwnerDraw(w, WM_DRAWITEM, &dis);
        return;
    }
    if (focused) {
        FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (disabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    if (i >= 0 && i < (int)st.list.items.size()) {
        SelectWindowFont(w, dc);
        SetBkMode(dc, TRANSPARENT);
        RECT t = item;
        t.left += 2;
        DrawText(dc, st.list.items[(size_t)i].text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (focused)
        DrawFocusRect(dc, &item);
}

// Combo messages that are list box messages on the shared items.
UINT ListMessageOf(UINT message)
{
    switch (message) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    default: return 0;
    }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto* st = ControlState<ComboState>(w, message, [&](auto& s) {
        s.list.itemHeight = LineHeight(w) + 2;
        if (const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam))
            s.dropHeight = cs->cy;
    });
    if (!st)
        return DefWindowProc(hwnd, message, wParam, lParam);
    const int n = (int)st->list.items.size();
    switch (message) {
    case WM_NCDESTROY: {
        HWND drop = st->drop;
        st->drop = nullptr;
        if (drop)
            DestroyWindow(drop);
        FreeState<ComboState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_CREATE:
        // The template's height is the height with the list dropped.
        SetWindowPos(hwnd, nullptr, 0, 0, w->widget->width(), FaceHeight(w),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (IsEditableCombo(w)) {
            st->edit = CreateWindowEx(0, "EDIT", w->text.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 3, 3, 10, 10,
                                      hwnd, (HMENU)(INT_PTR)1001, nullptr, nullptr);
            PlaceComboEdit(w, *st);
        }
        return 0;
    case WM_SIZE:
        PlaceComboEdit(w, *st);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETTEXT:
        if (st->edit && IsWindow(st->edit)) {
            const char* text = reinterpret_cast<const char*>(lParam);
            w->text = text ? text : "";
            SetWindowText(st->edit, w->text.c_str());
            return TRUE;
        }
        return CB_ERR; // a drop list shows its items only
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        if (st->edit && IsWindow(st->edit))
            return SendMessage(st->edit, message, wParam, lParam);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_COMMAND:
        // The edit's notifications become the combo's.
        if (st->edit && (HWND)lParam == st->edit) {
            switch (HIWORD(wParam)) {
            case EN_SETFOCUS: NotifyParent(w, CBN_SETFOCUS); break;
            case EN_KILLFOCUS:
                CloseDrop(w, false);
                if (Live(hwnd))
                    NotifyParent(w, CBN_KILLFOCUS);
                break;
            case EN_CHANGE: NotifyParent(w, CBN_EDITCHANGE); break;
            case EN_UPDATE: NotifyParent(w, CBN_EDITUPDATE); break;
            default: break;
            }
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT:
        if (st->edit && IsWindow(st->edit))
            SendMessage(st->edit, WM_SETFONT, wParam, lParam);
        DefWindowProc(hwnd, message, wParam, lParam);
        st->list.itemHeight = LineHeight(w) + 2;
        if (Window* d = Live(st->drop))
            d->font = w->font;
        SetWindowPos(hwnd, nullptr, 0, 0, w->widget->width(), FaceHeight(w),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawNow(w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintInPaintStruct(hwnd, [&](HDC dc) { PaintCombo(w, *st, dc); });
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (st->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_ENABLE:
        if (!wParam)
            CloseDrop(w, false);
        RedrawNow(w);
        return 0;
    case kRefreshStyle:
        RedrawNow(w);
        return 0;
    case WM_SETFOCUS:
        if (st->edit && IsWindow(st->edit)) {
            // The edit holds the focus of a drop-down combo and tells of it.
            SetFocus(st->edit);
            return 0;
        }
        RedrawNow(w);
        NotifyParent(w, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (st->edit)
            return 0;
        CloseDrop(w, false);
        if (Live(hwnd)) {
            RedrawNow(w);
            NotifyParent(w, CBN_KILLFOCUS);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        if (!Live(hwnd))
            return 0;
        if (st->dropped)
            CloseDrop(w, false);
        else
            OpenDrop(w, *st);
        return 0;
    case WM_MOUSEWHEEL:
        if (!st->dropped && n > 0) {
            int step = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -1 : 1;
            SelectInCombo(w, *st, st->list.cur < 0 ? 0 : st->list.cur + step);
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            if (st->dropped)
                CloseDrop(w, true);
            else
                OpenDrop(w, *st);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYDOWN: {
        if (wParam == VK_F4) {
            if (st->dropped)
                CloseDrop(w, true);
            else
                OpenDrop(w, *st);
            return 0;
        }
        if (st->dropped) {
            Window* d = Live(st->drop);
            int to = st->list.caret;
            switch (wParam) {
            case VK_RETURN: CloseDrop(w, true); return 0;
            case VK_ESCAPE: CloseDrop(w, false); return 0;
            case VK_UP: --to; break;
            case VK_DOWN: ++to; break;
            case VK_HOME: to = 0; break;
            case VK_END: to = n - 1; break;
            default: return 0;
            }
            if (n > 0 && d) {
                st->list.caret = std::clamp(to, 0, n - 1);
                EnsureVisible(d, st->list, st->list.caret);
                RedrawNow(d);
            }
            return 0;
        }
        int cur = st->list.cur;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT: SelectInCombo(w, *st, cur < 0 ? 0 : cur - 1); break;
        case VK_DOWN:
        case VK_RIGHT: SelectInCombo(w, *st, cur < 0 ? 0 : cur + 1); break;
        case VK_HOME: SelectInCombo(w, *st, 0); break;
        case VK_END: SelectInCombo(w, *st, n - 1); break;
        default: break;
        }
        return 0;
    }
    case WM_CHAR: {
        if (wParam < 0x20 || !HasStrings(w))
            return 0;
        char prefix[2] = {(char)wParam, 0};
        int i = FindItem(st->list, st->dropped ? st->list.caret : st->list.cur, prefix, false, true, 0);
        if (i < 0)
            return 0;
        if (st->dropped) {
            st->list.caret = i;
            if (Window* d = Live(st->drop)) {
                EnsureVisible(d, st->list, i);
                RedrawNow(d);
            }
        } else {
            SelectInCombo(w, *st, i);
        }
        return 0;
    }
    case CB_SETCURSEL: {
        int i = (int)(INT_PTR)wParam;
        st->list.cur = i >= 0 && i < n ? i : -1;
        if (st->list.cur >= 0)
            st->list.caret = i;
        SyncComboText(w, *st);
        RedrawNow(w);
        return st->list.cur >= 0 ? i : CB_ERR;
    }
    case CB_GETCURSEL:
        return st->list.cur >= 0 ? st->list.cur : CB_ERR;
    case CB_RESETCONTENT:
        CloseDrop(w, false);
        st->list.items.clear();
        st->list.cur = -1;
        st->list.caret = st->list.top = 0;
        SyncComboText(w, *st);
        RedrawNow(w);
        return CB_OKAY;
    case CB_SELECTSTRING: {
        int i = FindItem(st->list, (int)(INT_PTR)wParam, reinterpret_cast<const char*>(lParam), false, HasStrings(w),
                         lParam);
        if (i < 0)
            return CB_ERR;
        st->list.cur = st->list.caret = i;
        SyncComboText(w, *st);
        RedrawNow(w);
        return i;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            OpenDrop(w, *st);
        else
            CloseDrop(w, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return st->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT* out = reinterpret_cast<RECT*>(lParam);
        if (!out)
            return CB_ERR;
        GetWindowRect(hwnd, out);
        out->bottom = out->top + std::max(st->dropHeight, (int)(out->bottom - out->top));
        return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
        return (int)(INT_PTR)wParam == -1 ? FaceHeight(w) - 2 : st->list.itemHeight;
    case CB_SETITEMHEIGHT: {
        int h = (int)LOWORD(lParam);
        if (h <= 0 || h > 255)
            return CB_ERR;
        if ((int)(INT_PTR)wParam != -1)
            st->list.itemHeight = h;
        return 0;
    }
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        if (!info || info->cbSize != sizeof(COMBOBOXINFO))
            return FALSE;
        RECT r{0, 0, w->widget->width(), w->widget->height()};
        info->rcButton = RECT{std::max<LONG>(2, r.right - 2 - kScrollWidth), 2, r.right - 2, r.bottom - 2};
        info->rcItem = RECT{3, 3, info->rcButton.left - 1, r.bottom - 3};
        info->stateButton = st->dropped ? 0x8 : 0;
        info->hwndCombo = hwnd;
        info->hwndItem = st->edit ? st->edit : hwnd;
        info->hwndList = st->drop;
        return TRUE;
    }
    case CB_LIMITTEXT:
        if (st->edit && IsWindow(st->edit)) {
            SendMessage(st->edit, EM_LIMITTEXT, wParam, 0);
            return TRUE;
        }
        return CB_ERR;
    case CB_SETEDITSEL:
        if (st->edit && IsWindow(st->edit)) {
            SendMessage(st->edit, EM_SETSEL, (WPARAM)(INT_PTR)(short)LOWORD(lParam),
                        (LPARAM)(short)HIWORD(lParam));
            return TRUE;
        }
        return CB_ERR;
    case CB_GETEDITSEL:
        if (st->edit && IsWindow(st->edit))
            return SendMessage(st->edit, EM_GETSEL, wParam, lParam);
        return 0;
    default:
        break;
    }
    if (UINT lb = ListMessageOf(message)) {
        bool handled = true;
        // Drop lists sort by CBS_SORT; LB_ADDSTRING sorts by LBS_SORT (the same bit test below).
        DWORD saved = w->style;
        w->style = (w->style & ~(DWORD)(LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL | LBS_NOTIFY)) |
                   ((saved & CBS_SORT) ? LBS_SORT : 0u);
        st->list.combo = hwnd; // no list box notifications
        LRESULT r = ListMessage(w, st->list, lb, wParam, lParam, &handled);
        if (Live(hwnd))
            w->style = saved;
        if (message == CB_ADDSTRING || message == CB_INSERTSTRING || message == CB_DELETESTRING) {
            // A drop-down's edit keeps what it shows when the items change.
            if (!st->edit)
                SyncComboText(w, *st);
            if (Window* d = Live(st->drop))
                RedrawNow(d);
        }
        return r;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

void RegisterListClasses()
{
    g_comboHooks.close = [](Window* combo, bool ok) { CloseDrop(combo, ok); };
    RegisterStandardClass(WC_LISTBOX, CS_DBLCLKS | CS_PARENTDC, ListBoxProc, sizeof(void*), ControlKind::None);
    RegisterStandardClass(WC_COMBOLBOX, CS_DBLCLKS | CS_SAVEBITS, ListBoxProc, sizeof(void*), ControlKind::None);
    RegisterStandardClass(WC_COMBOBOX, CS_DBLCLKS | CS_PARENTDC, ComboProc, sizeof(void*), ControlKind::None);
}

} // namespace winui
