// The toolbar control: a row of image buttons sending WM_COMMAND to the
// parent, painted by the layer.
#include "platform/winui/MenuDefs.h"
#include "platform/winui/Menu.h"

#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowStates.h"
#include "platform/winui/PaintControl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

BOOL RegisterStatusBarClass();

namespace {

struct Button {
    int image = 0;
    int id = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = 0;
    DWORD_PTR data = 0;
    INT_PTR string = -1;
    std::string text;
};

struct ToolBar {
    std::vector<Button> buttons;
    HIMAGELIST normal = nullptr;
    HIMAGELIST hot = nullptr;
    HIMAGELIST disabled = nullptr;
    int buttonCx = 23;
    int buttonCy = 22;
    int bitmapCx = 16;
    int bitmapCy = 15;
    int pressed = -1; // index held down by the mouse
    int hotIndex = -1; // index under the mouse
    HFONT font = nullptr;
};

winui::WindowStates<ToolBar>& Bars()
{
    static winui::WindowStates<ToolBar> bars;
    return bars;
}

int Index(ToolBar* t, WPARAM id)
{
    for (size_t i = 0; i < t->buttons.size(); i++)
        if (t->buttons[i].id == (int)id && !(t->buttons[i].style & TBSTYLE_SEP))
            return (int)i;
    return -1;
}

RECT ButtonRect(ToolBar* t, size_t index)
{
    int x = 0;
    for (size_t i = 0; i < t->buttons.size(); i++) {
        const Button& b = t->buttons[i];
        int w = 0;
        if (!(b.state & TBSTATE_HIDDEN))
            w = (b.style & TBSTYLE_SEP) ? (b.image > 0 ? std::min(b.image, 1000) : 8) : t->buttonCx;
        if (i == index)
            return {x, 2, x + w, 2 + t->buttonCy};
        x += w;
    }
    return {0, 0, 0, 0};
}

int HitButton(ToolBar* t, int x, int y)
{
    for (size_t i = 0; i < t->buttons.size(); i++) {
        RECT r = ButtonRect(t, i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom && !(t->buttons[i].style & TBSTYLE_SEP))
            return (int)i;
    }
    return -1;
}

void Align(HWND hwnd, ToolBar* t)
{
    DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
    HWND parent = GetParent(hwnd);
    if (!parent || (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)))
        return;
    RECT rc;
    GetClientRect(parent, &rc);
    int h = t->buttonCy + 6;
    bool bottom = (style & 3u) == CCS_BOTTOM;
    // A top bar sits under the parent's menu bar.
    MoveWindow(hwnd, 0, bottom ? rc.bottom - h : winui::MenuBarHeight(parent), rc.right, h, TRUE);
}

void Paint(HWND hwnd, ToolBar* t, HDC dc)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    int saved = SaveDC(dc);
    SelectObject(dc, t->font ? t->font : winui::GetDefaultGuiFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < t->buttons.size(); i++) {
        const Button& b = t->buttons[i];
        if (b.state & TBSTATE_HIDDEN)
            continue;
        RECT r = ButtonRect(t, i);
        if (b.style & TBSTYLE_SEP) {
            RECT line{(r.left + r.right) / 2 - 1, r.top + 2, (r.left + r.right) / 2 + 1, r.bottom - 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
            continue;
        }
        bool enabled = (b.state & TBSTATE_ENABLED) != 0;
        bool down = (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
        if (down)
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TBSTYLE_FLAT))
            DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        int off = down ? 1 : 0;
        int ix = r.left + (t->buttonCx - t->bitmapCx) / 2 + off;
        int iy = r.top + (t->buttonCy - t->bitmapCy) / 2 + off;
        if (b.text.empty() == false)
            iy = r.top + 3 + off;
        HIMAGELIST list = !enabled && t->disabled ? t->disabled : t->normal;
        if (enabled && (int)i == t->hotIndex && t->hot)
            list = t->hot;
        if (list && b.image >= 0)
            ImageList_Draw(list, b.image, dc, ix, iy, ILD_TRANSPARENT | (!enabled && !t->disabled ? ILD_BLEND50 : 0));
        if (!b.text.empty()) {
            SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            RECT tr{r.left, iy + t->bitmapCy, r.right, r.bottom};
            DrawText(dc, b.text.c_str(), (int)b.text.size(), &tr, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    RestoreDC(dc, saved);
}

bool AddButtons(ToolBar* t, size_t at, int count, const TBBUTTON* in)
{
    if (!in || count < 0 || t->buttons.size() + (size_t)count > TB_MAX_BUTTONS)
        return false;
    at = std::min(at, t->buttons.size());
    for (int i = 0; i < count; i++) {
        Button b;
        b.image = in[i].iBitmap;
        b.id = in[i].idCommand;
        b.state = in[i].fsState;
        b.style = in[i].fsStyle;
        b.data = in[i].dwData;
        b.string = in[i].iString;
        // A string pointer (not an index into a string pool).
        if ((ULONG_PTR)in[i].iString > 0xFFFF && in[i].iString != -1)
            b.text.assign((const char*)in[i].iString, strnlen((const char*)in[i].iString, 256));
        t->buttons.insert(t->buttons.begin() + (ptrdiff_t)(at + (size_t)i), b);
    }
    return true;
}

void Click(HWND hwnd, ToolBar* t, int index)
{
    Button& b = t->buttons[(size_t)index];
    if (b.style & TBSTYLE_CHECK) {
        if (b.style & TBSTYLE_GROUP) {
            // The checked one of a group stays checked; the others of its run lose it.
            size_t lo = (size_t)index, hi = (size_t)index;
            while (lo > 0 && (t->buttons[lo - 1].style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
                lo--;
            while (hi + 1 < t->buttons.size() && (t->buttons[hi + 1].style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
                hi++;
            for (size_t i = lo; i <= hi; i++)
                t->buttons[i].state &= (BYTE)~TBSTATE_CHECKED;
            b.state |= TBSTATE_CHECKED;
        } else {
            b.state ^= TBSTATE_CHECKED;
        }
    }
    int id = b.id;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)hwnd);
}

LRESULT SetStateBit(HWND hwnd, ToolBar* t, WPARAM id, BYTE bit, bool on)
{
    int i = Index(t, id);
    if (i < 0)
        return FALSE;
    BYTE& s = t->buttons[(size_t)i].state;
    s = on ? (BYTE)(s | bit) : (BYTE)(s & ~bit);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT IsState(ToolBar* t, WPARAM id, BYTE bit)
{
    int i = Index(t, id);
    if (i < 0)
        return -1;
    return (t->buttons[(size_t)i].state & bit) ? TRUE : FALSE;
}

LRESULT SwapList(HWND hwnd, HIMAGELIST* slot, LPARAM lParam)
{
    HIMAGELIST old = *slot;
    *slot = (HIMAGELIST)lParam;
    InvalidateRect(hwnd, nullptr, TRUE);
    return (LRESULT)old;
}

LRESULT CALLBACK ToolProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ToolBar* t = Bars().For(hwnd, message);
    if (!t)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
    case WM_SIZE:
    case TB_AUTOSIZE:
        Align(hwnd, t);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return winui::PaintIntoGivenDc(hwnd, wParam, [&](HDC dc) { Paint(hwnd, t, dc); });
    case WM_SETFONT:
        t->font = (HFONT)wParam;
        return 0;
    case WM_GETFONT:
        return (LRESULT)t->font;
    case WM_MOUSEMOVE: {
        int i = HitButton(t, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (i != t->hotIndex) {
            t->hotIndex = i;
            InvalidateRect(hwnd, nullptr, TRUE);
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        if (t->hotIndex >= 0) {
            t->hotIndex = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONDOWN: {
        int i = HitButton(t, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (i >= 0 && (t->buttons[(size_t)i].state & TBSTATE_ENABLED)) {
            t->pressed = i;
            t->buttons[(size_t)i].state |= TBSTATE_PRESSED;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        int pressed = t->pressed;
        t->pressed = -1;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (pressed < 0 || (size_t)pressed >= t->buttons.size())
            return 0;
        t->buttons[(size_t)pressed].state &= (BYTE)~TBSTATE_PRESSED;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (HitButton(t, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) == pressed &&
            (t->buttons[(size_t)pressed].state & TBSTATE_ENABLED))
            Click(hwnd, t, pressed);
        return 0;
    }
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_ADDBUTTONS:
        if (!AddButtons(t, t->buttons.size(), (int)wParam, (const TBBUTTON*)lParam))
            return FALSE;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TB_INSERTBUTTON:
        if (!AddButtons(t, wParam, 1, (const TBBUTTON*)lParam))
            return FALSE;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TB_DELETEBUTTON:
        if (wParam >= t->buttons.size())
            return FALSE;
        t->buttons.erase(t->buttons.begin() + (ptrdiff_t)wParam);
        t->pressed = -1;
        t->hotIndex = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TB_BUTTONCOUNT:
        return (LRESULT)t->buttons.size();
    case TB_GETBUTTON: {
        TBBUTTON* out = (TBBUTTON*)lParam;
        if (!out || wParam >= t->buttons.size())
            return FALSE;
        const Button& b = t->buttons[wParam];
        std::memset(out, 0, sizeof(*out));
        out->iBitmap = b.image;
        out->idCommand = b.id;
        out->fsState = b.state;
        out->fsStyle = b.style;
        out->dwData = b.data;
        out->iString = b.string;
        return TRUE;
    }
    case TB_COMMANDTOINDEX:
        return Index(t, wParam);
    case TB_SETSTATE: {
        int i = Index(t, wParam);
        if (i < 0)
            return FALSE;
        t->buttons[(size_t)i].state = (BYTE)LOWORD(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_GETSTATE: {
        int i = Index(t, wParam);
        return i < 0 ? -1 : (LRESULT)t->buttons[(size_t)i].state;
    }
    case TB_ENABLEBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
        return IsState(t, wParam, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED:
        return IsState(t, wParam, TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED:
        return IsState(t, wParam, TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN:
        return IsState(t, wParam, TBSTATE_HIDDEN);
    case TB_GETITEMRECT: {
        RECT* r = (RECT*)lParam;
        if (!r || wParam >= t->buttons.size())
            return FALSE;
        *r = ButtonRect(t, wParam);
        return TRUE;
    }
    case TB_SETBUTTONSIZE:
        t->buttonCx = std::clamp((int)LOWORD(lParam), 1, 1000);
        t->buttonCy = std::clamp((int)HIWORD(lParam), 1, 1000);
        Align(hwnd, t);
        return TRUE;
    case TB_SETBITMAPSIZE:
        t->bitmapCx = std::clamp((int)LOWORD(lParam), 1, 1000);
        t->bitmapCy = std::clamp((int)HIWORD(lParam), 1, 1000);
        t->buttonCx = std::max(t->buttonCx, t->bitmapCx + 7);
        t->buttonCy = std::max(t->buttonCy, t->bitmapCy + 7);
        return TRUE;
    case TB_GETHOTITEM:
        return t->hotIndex;
    case TB_SETHOTITEM: {
        const int old = t->hotIndex;
        const int i = (int)(INT_PTR)wParam;
        t->hotIndex = (i >= 0 && (size_t)i < t->buttons.size() && !(t->buttons[(size_t)i].style & TBSTYLE_SEP)) ? i : -1;
        if (t->hotIndex != old)
            InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TB_SETBUTTONINFO:
    case TB_GETBUTTONINFO: {
        auto* info = (TBBUTTONINFO*)lParam;
        if (!info)
            return -1;
        const int i = (info->dwMask & TBIF_BYINDEX) ? (int)wParam : Index(t, wParam);
        if (i < 0 || (size_t)i >= t->buttons.size())
            return -1;
        Button& b = t->buttons[(size_t)i];
        if (message == TB_GETBUTTONINFO) {
            if (info->dwMask & TBIF_COMMAND)
                info->idCommand = b.id;
            if (info->dwMask & TBIF_IMAGE)
                info->iImage = b.image;
            if (info->dwMask & TBIF_STATE)
                info->fsState = b.state;
            if (info->dwMask & TBIF_STYLE)
                info->fsStyle = b.style;
            if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
                const size_t n = std::min(b.text.size(), (size_t)info->cchText - 1);
                std::memcpy(info->pszText, b.text.data(), n);
                info->pszText[n] = 0;
            }
            return i;
        }
        if (info->dwMask & TBIF_COMMAND)
            b.id = info->idCommand;
        if (info->dwMask & TBIF_IMAGE)
            b.image = info->iImage;
        if (info->dwMask & TBIF_STATE)
            b.state = info->fsState;
        if (info->dwMask & TBIF_STYLE)
            b.style = info->fsStyle;
        if (info->dwMask & TBIF_TEXT)
            b.text.assign(info->pszText ? info->pszText : "", info->pszText ? strnlen(info->pszText, 256) : 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_SETIMAGELIST:
        return SwapList(hwnd, &t->normal, lParam);
    case TB_GETIMAGELIST:
        return (LRESULT)t->normal;
    case TB_SETHOTIMAGELIST:
        return SwapList(hwnd, &t->hot, lParam);
    case TB_GETHOTIMAGELIST:
        return (LRESULT)t->hot;
    case TB_SETDISABLEDIMAGELIST:
        return SwapList(hwnd, &t->disabled, lParam);
    case TB_GETDISABLEDIMAGELIST:
        return (LRESULT)t->disabled;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

BOOL RegisterToolBarClass()
{
    WNDCLASS probe{};
    if (GetClassInfo(nullptr, TOOLBARCLASSNAME, &probe))
        return TRUE;
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = ToolProc;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = TOOLBARCLASSNAME;
    return RegisterClass(&wc) != 0;
}

BOOL RegisterBarClasses()
{
    BOOL status = RegisterStatusBarClass();
    BOOL tool = RegisterToolBarClass();
    return status && tool;
}
