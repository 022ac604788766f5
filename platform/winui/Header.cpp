// The header control ("SysHeader32"): a row of column items painted
// through the window's DC. Clicks become HDN_ITEMCLICK, divider drags
// change widths with HDN_ITEMCHANGING/HDN_ITEMCHANGED, all to the parent.
#include "platform/winui/HeaderImpl.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/ListViewDefs.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"
#include "platform/winui/PaintControl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace winui {

namespace {

constexpr int kMaxItems = 4096;
constexpr int kDividerSlop = 3;

struct HeaderItem {
    int width = 50;
    std::string text;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = -1;
    HBITMAP bitmap = nullptr;
};

struct HeaderState {
    std::vector<HeaderItem> items;
    std::vector<int> order; // display position -> index
    HIMAGELIST images = nullptr;
    HFONT font = nullptr;
    int pressed = -1;
    bool pressedInside = false;
    int tracking = -1;
    int trackStartX = 0;
    int trackStartWidth = 0;
};

std::map<HWND, std::unique_ptr<HeaderState>>& States()
{
    static std::map<HWND, std::unique_ptr<HeaderState>> states;
    return states;
}

HeaderState* StateOf(HWND hwnd)
{
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : it->second.get();
}

LRESULT Notify(HWND hwnd, UINT code, int item, int button, HDITEM* pitem)
{
    HWND parent = ::GetParent(hwnd);
    if (!parent)
        return 0;
    NMHEADER nm{};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = (UINT_PTR)::GetDlgCtrlID(hwnd);
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = pitem;
    return ::SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, (LPARAM)&nm);
}

// The left edge of item index (its display position decides).
bool ItemRect(HWND hwnd, const HeaderState& s, int index, RECT* r)
{
    if (index < 0 || index >= (int)s.items.size())
        return false;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    int x = 0;
    for (int pos : s.order) {
        if (pos == index) {
            SetRect(r, x, 0, x + s.items[(size_t)index].width, client.bottom);
            return true;
        }
        x += s.items[(size_t)pos].width;
    }
    return false;
}

UINT HitTest(HWND hwnd, const HeaderState& s, POINT pt, int* item)
{
    RECT client{};
    ::GetClientRect(hwnd, &client);
    *item = -1;
    if (pt.y < 0)
        return HHT_ABOVE;
    if (pt.y >= client.bottom)
        return HHT_BELOW;
    if (pt.x < 0)
        return HHT_TOLEFT;
    int x = 0;
    for (int idx : s.order) {
        int right = x + s.items[(size_t)idx].width;
        if (std::abs(pt.x - right) <= kDividerSlop) {
            *item = idx;
            return HHT_ONDIVIDER;
        }
        if (pt.x >= x && pt.x < right) {
            *item = idx;
            return HHT_ONHEADER;
        }
        x = right;
    }
    return pt.x >= client.right ? HHT_TORIGHT : HHT_NOWHERE;
}

void CopyOut(const HeaderItem& it, HDITEM* h)
{
    if (h->mask & HDI_WIDTH)
        h->cxy = it.width;
    if ((h->mask & HDI_TEXT) && h->pszText && h->cchTextMax > 0) {
        size_t n = std::min(it.text.size(), (size_t)h->cchTextMax - 1);
        memcpy(h->pszText, it.text.data(), n);
        h->pszText[n] = 0;
    }
    if (h->mask & HDI_FORMAT)
        h->fmt = it.fmt;
    if (h->mask & HDI_LPARAM)
        h->lParam = it.lParam;
    if (h->mask & HDI_IMAGE)
        h->iImage = it.image;
    if (h->mask & HDI_BITMAP)
        h->hbm = it.bitmap;
}

void CopyIn(HeaderItem& it, const HDITEM* h)
{
    if (h->mask & HDI_WIDTH)
        it.width = std::max(0, h->cxy);
    if ((h->mask & HDI_TEXT) && h->pszText && h->pszText != LPSTR_TEXTCALLBACK)
        it.text = h->pszText;
    if (h->mask & HDI_FORMAT)
        it.fmt = h->fmt;
    if (h->mask & HDI_LPARAM)
        it.lParam = h->lParam;
    if (h->mask & HDI_IMAGE)
        it.image = h->iImage;
    if (h->mask & HDI_BITMAP)
        it.bitmap = h->hbm;
}

int InsertItem(HeaderState& s, int index, const HDITEM* h)
{
    if (!h || (int)s.items.size() >= kMaxItems)
        return -1;
    index = std::clamp(index, 0, (int)s.items.size());
    HeaderItem it;
    CopyIn(it, h);
    s.items.insert(s.items.begin() + index, it);
    for (int& o : s.order)
        if (o >= index)
            ++o;
    int pos = (h->mask & HDI_ORDER) ? std::clamp(h->iOrder, 0, (int)s.order.size()) : (int)s.order.size();
    s.order.insert(s.order.begin() + pos, index);
    return index;
}

bool DeleteItem(HeaderState& s, int index)
{
    if (index < 0 || index >= (int)s.items.size())
        return false;
    s.items.erase(s.items.begin() + index);
    s.order.erase(std::remove(s.order.begin(), s.order.end(), index), s.order.end());
    for (int& o : s.order)
        if (o > index)
            --o;
    return true;
}

bool SetWidth(HWND hwnd, HeaderState& s, int index, int width)
{
    HDITEM h{};
    h.mask = HDI_WIDTH;
    h.cxy = std::max(0, width);
    if (Notify(hwnd, HDN_ITEMCHANGING, index, 0, &h))
        return false;
    if (!StateOf(hwnd))
        return false;
    s.items[(size_t)index].width = h.cxy;
    ::InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, HDN_ITEMCHANGED, index, 0, &h);
    return true;
}

void PaintItem(HDC dc, const HeaderState& s, int index, const RECT& r, bool pressed)
{
    const HeaderItem& it = s.items[(size_t)index];
    RECT box = r;
    ::FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = box;
    ::DrawEdge(dc, &edge, pressed ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT | (pressed ? BF_FLAT : 0));
    RECT text = box;
    InflateRect(&text, -6, -1);
    if (pressed)
        OffsetRect(&text, 1, 1);
    if ((it.fmt & HDF_IMAGE) && s.images && it.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images, &cx, &cy);
        int y = text.top + (text.bottom - text.top - cy) / 2;
        if (it.fmt & HDF_BITMAP_ON_RIGHT) {
            ImageList_Draw(s.images, it.image, dc, text.right - cx, y, ILD_TRANSPARENT);
            text.right -= cx + 2;
        } else {
            ImageList_Draw(s.images, it.image, dc, text.left, y, ILD_TRANSPARENT);
            text.left += cx + 2;
        }
    }
    if ((it.fmt & HDF_STRING) || !(it.fmt & (HDF_BITMAP | HDF_IMAGE))) {
        UINT align = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                : DT_LEFT;
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        ::DrawText(dc, it.text.c_str(), (int)it.text.size(), &text,
                   align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

} // namespace

void PaintHeader(HWND hwnd, HDC dc)
{
    HeaderState* s = StateOf(hwnd);
    if (!s || !dc)
        return;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = ::SelectObject(dc, s->font ? (HGDIOBJ)s->font : GetStockObject(DEFAULT_GUI_FONT));
    int x = 0;
    const std::vector<int> order = s->order; // the parent's drawing may change the header
    for (int idx : order) {
        if (idx < 0 || (size_t)idx >= s->items.size())
            continue;
        RECT r{x, 0, x + s->items[(size_t)idx].width, client.bottom};
        bool pressed = idx == s->pressed && s->pressedInside;
        if (r.right > r.left && (s->items[(size_t)idx].fmt & HDF_OWNERDRAW)) {
            DRAWITEMSTRUCT draw{ODT_HEADER,
                                (UINT)::GetDlgCtrlID(hwnd),
                                (UINT)idx,
                                ODA_DRAWENTIRE,
                                pressed ? (UINT)ODS_SELECTED : 0u,
                                hwnd,
                                dc,
                                r,
                                (ULONG_PTR)s->items[(size_t)idx].lParam};
            // The parent draws it, or leaves it to the header itself (a subclass's DrawItem).
            if (!::SendMessage(::GetParent(hwnd), WM_DRAWITEM, (WPARAM)draw.CtlID, (LPARAM)&draw) && StateOf(hwnd))
                ::SendMessage(hwnd, WM_REFLECT_BASE + WM_DRAWITEM, (WPARAM)draw.CtlID, (LPARAM)&draw);
            s = StateOf(hwnd);
            if (!s)
                return;
        } else if (r.right > r.left) {
            PaintItem(dc, *s, idx, r, pressed);
        }
        x = r.right;
    }
    if (x < client.right) {
        RECT rest{x, 0, client.right, client.bottom};
        ::FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
        RECT edge = rest;
        ::DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    }
    ::SelectObject(dc, oldFont);
}

int HeaderHeightFor(HFONT font)
{
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return std::max(8, (int)tm.tmHeight + 7);
}

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HeaderState* s = StateOf(hwnd);
    if (message == WM_NCCREATE && !s) {
        States()[hwnd] = std::make_unique<HeaderState>();
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    if (!s)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        States().erase(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT:
        s->font = (HFONT)wParam;
        if (LOWORD(lParam))
            ::InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)s->font;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintIntoGivenDc(hwnd, wParam, [&](HDC dc) { PaintHeader(hwnd, dc); });
    case HDM_GETITEMCOUNT:
        return (LRESULT)s->items.size();
    case HDM_INSERTITEM: {
        int r = InsertItem(*s, (int)wParam, reinterpret_cast<const HDITEM*>(lParam));
        if (r >= 0)
            ::InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case HDM_DELETEITEM:
        if (!DeleteItem(*s, (int)wParam))
            return FALSE;
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case HDM_GETITEM: {
        auto* h = reinterpret_cast<HDITEM*>(lParam);
        int i = (int)wParam;
        if (!h || i < 0 || i >= (int)s->items.size())
            return FALSE;
        CopyOut(s->items[(size_t)i], h);
        if (h->mask & HDI_ORDER)
            h->iOrder = (int)(std::find(s->order.begin(), s->order.end(), i) - s->order.begin());
        return TRUE;
    }
    case HDM_SETITEM: {
        auto* h = reinterpret_cast<HDITEM*>(lParam);
        int i = (int)wParam;
        if (!h || i < 0 || i >= (int)s->items.size())
            return FALSE;
        HDITEM copy = *h;
        if (Notify(hwnd, HDN_ITEMCHANGING, i, 0, &copy))
            return FALSE;
        s = StateOf(hwnd);
        if (!s || i >= (int)s->items.size())
            return FALSE;
        CopyIn(s->items[(size_t)i], h);
        if (h->mask & HDI_ORDER) {
            s->order.erase(std::remove(s->order.begin(), s->order.end(), i), s->order.end());
            s->order.insert(s->order.begin() + std::clamp(h->iOrder, 0, (int)s->order.size()), i);
        }
        ::InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, HDN_ITEMCHANGED, i, 0, &copy);
        return TRUE;
    }
    case HDM_LAYOUT: {
        auto* l = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!l || !l->prc || !l->pwpos)
            return FALSE;
        Window* w = Live(hwnd);
        int height = (w && (w->style & HDS_HIDDEN)) ? 0 : HeaderHeightFor(s->font);
        l->pwpos->hwnd = hwnd;
        l->pwpos->hwndInsertAfter = nullptr;
        l->pwpos->x = l->prc->left;
        l->pwpos->y = l->prc->top;
        l->pwpos->cx = l->prc->right - l->prc->left;
        l->pwpos->cy = height;
        l->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
        l->prc->top += height;
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* h = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!h)
            return -1;
        h->flags = HitTest(hwnd, *s, h->pt, &h->iItem);
        return h->iItem;
    }
    case HDM_GETITEMRECT:
        return lParam && ItemRect(hwnd, *s, (int)wParam, reinterpret_cast<RECT*>(lParam));
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = s->images;
        s->images = (HIMAGELIST)lParam;
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return (LRESULT)old;
    }
    case HDM_GETIMAGELIST:
        return (LRESULT)s->images;
    case HDM_ORDERTOINDEX: {
        int pos = (int)wParam;
        return pos >= 0 && pos < (int)s->order.size() ? s->order[(size_t)pos] : pos;
    }
    case HDM_GETORDERARRAY: {
        auto* out = reinterpret_cast<int*>(lParam);
        if (!out || (size_t)wParam != s->order.size())
            return FALSE;
        std::copy(s->order.begin(), s->order.end(), out);
        return TRUE;
    }
    case HDM_SETORDERARRAY: {
        auto* in = reinterpret_cast<const int*>(lParam);
        if (!in || (size_t)wParam != s->order.size())
            return FALSE;
        std::vector<int> next(in, in + wParam);
        std::vector<int> sorted = next;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i] != (int)i)
                return FALSE;
        s->order = next;
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int item = -1;
        UINT where = HitTest(hwnd, *s, pt, &item);
        if (where == HHT_ONDIVIDER) {
            if (message == WM_LBUTTONDBLCLK) {
                Notify(hwnd, HDN_DIVIDERDBLCLICK, item, 0, nullptr);
                return 0;
            }
            HDITEM h{};
            h.mask = HDI_WIDTH;
            h.cxy = s->items[(size_t)item].width;
            if (Notify(hwnd, HDN_BEGINTRACK, item, 0, &h))
                return 0;
            if (!(s = StateOf(hwnd)))
                return 0;
            s->tracking = item;
            s->trackStartX = pt.x;
            s->trackStartWidth = s->items[(size_t)item].width;
            ::SetCapture(hwnd);
        } else if (where == HHT_ONHEADER) {
            Window* w = Live(hwnd);
            if (message == WM_LBUTTONDBLCLK) {
                Notify(hwnd, HDN_ITEMDBLCLICK, item, 0, nullptr);
                return 0;
            }
            if (w && (w->style & HDS_BUTTONS)) {
                s->pressed = item;
                s->pressedInside = true;
                ::SetCapture(hwnd);
                ::InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (s->tracking >= 0 && s->tracking < (int)s->items.size()) {
            int width = std::max(0, s->trackStartWidth + pt.x - s->trackStartX);
            if (width != s->items[(size_t)s->tracking].width)
                SetWidth(hwnd, *s, s->tracking, width);
        } else if (s->pressed >= 0) {
            int item = -1;
            bool inside = HitTest(hwnd, *s, pt, &item) == HHT_ONHEADER && item == s->pressed;
            if (inside != s->pressedInside) {
                s->pressedInside = inside;
                ::InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (s->tracking >= 0) {
            int item = s->tracking;
            s->tracking = -1;
            ::ReleaseCapture();
            if ((s = StateOf(hwnd)) && item < (int)s->items.size()) {
                HDITEM h{};
                h.mask = HDI_WIDTH;
                h.cxy = s->items[(size_t)item].width;
                Notify(hwnd, HDN_ENDTRACK, item, 0, &h);
            }
            return 0;
        }
        if (s->pressed >= 0) {
            int item = s->pressed;
            bool inside = s->pressedInside;
            s->pressed = -1;
            s->pressedInside = false;
            ::ReleaseCapture();
            ::InvalidateRect(hwnd, nullptr, TRUE);
            if (inside)
                Notify(hwnd, HDN_ITEMCLICK, item, 0, nullptr);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (s->pressed >= 0 || s->tracking >= 0) {
            s->pressed = -1;
            s->tracking = -1;
            ::InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace winui
