// The status bar control: parts with texts, laid along the parent's bottom
// edge and painted by the layer.
#include "platform/winui/MenuDefs.h"
#include "platform/winui/Menu.h"

#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowStates.h"
#include "platform/winui/PaintControl.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// right is the x of the part's right edge in the bar's client area; a negative value means the
// part reaches to the bar's own right edge. type holds the drawing bits from the high byte of
// SB_SETTEXT's wParam.
struct Part {
    int right = -1;
    std::string text;
    UINT type = 0;
};

// parts is never empty: it starts with one part and SB_SETPARTS refuses a count below 1. WM_CREATE
// and WM_SETTEXT rely on this when they write parts[0] unchecked.
struct StatusBar {
    std::vector<Part> parts{Part{}};
    // Kept apart from parts, so switching simple mode on and off loses neither text.
    Part simple;
    bool isSimple = false;
    int minHeight = 0;
    HFONT font = nullptr;
};

winui::WindowStates<StatusBar>& Bars()
{
    static winui::WindowStates<StatusBar> bars;
    return bars;
}

HFONT FontOf(StatusBar* s)
{
    return s->font ? s->font : winui::GetDefaultGuiFont();
}

int BarHeight(StatusBar* s)
{
    QFontMetrics fm(winui::FontFromHandle(FontOf(s)));
    // The 6 extra pixels leave room for edges and insets. A font 13 high gives 19, unless a larger
    // minimum height was set.
    return std::max(fm.height() + 6, s->minHeight);
}

// Fits the bar to the parent's full client width and gives it the height from BarHeight. In a
// client area 300 by 120, a bar 19 high goes to y = 101. A bar with either of the two tested
// styles, or without a parent, keeps the place its owner gave it.
void Align(HWND hwnd, StatusBar* s)
{
    DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
    HWND parent = GetParent(hwnd);
    if (!parent || (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)))
        return;
    RECT rc;
    GetClientRect(parent, &rc);
    int h = BarHeight(s);
    bool top = (style & 3u) == CCS_TOP;
    MoveWindow(hwnd, 0, top ? winui::MenuBarHeight(parent) : rc.bottom - h, rc.right, h, TRUE);
}

// Parts are separated by a gap of 2 pixels and start 2 pixels below the top. With edges 100, 200,
// -1 the third part runs from 202 to the client's right edge. The final maximum turns edges that
// run backwards into an empty width, never a negative one. index must be valid unless the bar is
// simple.
RECT PartRect(HWND hwnd, StatusBar* s, size_t index)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (s->isSimple)
        return {0, 2, rc.right, rc.bottom};
    int left = index == 0 ? 0 : std::max(0, s->parts[index - 1].right) + 2;
    int right = s->parts[index].right < 0 ? rc.right : s->parts[index].right;
    return {left, 2, std::max(left, right), rc.bottom};
}

void DrawPart(HDC dc, RECT r, const Part& part)
{
    if (!(part.type & SBT_NOBORDERS))
        DrawEdge(dc, &r, (part.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    InflateRect(&r, -3, -1);
    // Tabs choose the alignment: text, then centred, then right-aligned.
    std::string pieces[3];
    // "\tcentre\tright" leaves the first piece empty and fills the other two. After two tabs,
    // further ones stay in the right-aligned text.
    int which = 0;
    for (char c : part.text) {
        if (c == '\t' && which < 2)
            which++;
        else
            pieces[which].push_back(c);
    }
    const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (int i = 0; i < 3; i++)
        if (!pieces[i].empty())
            DrawText(dc, pieces[i].c_str(), (int)pieces[i].size(), &r,
                     align[i] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Paint(HWND hwnd, StatusBar* s, HDC dc)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    // The DC may belong to the caller, so font, background mode and text colour are put back at
    // the end.
    int saved = SaveDC(dc);
    SelectObject(dc, FontOf(s));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (s->isSimple) {
        DrawPart(dc, PartRect(hwnd, s, 0), s->simple);
    } else {
        for (size_t i = 0; i < s->parts.size(); i++)
            DrawPart(dc, PartRect(hwnd, s, i), s->parts[i]);
    }
    RestoreDC(dc, saved);
}

// The low byte of wParam is the part number, the rest drawing bits. SB_SIMPLEID is tested before
// the range, as it names the simple text and not a part. The result is null for a part that does
// not exist, and the pointer is good only until the parts are resized.
Part* PartOf(StatusBar* s, WPARAM wParam)
{
    UINT index = LOBYTE(wParam);
    if (index == SB_SIMPLEID)
        return &s->simple;
    return index < s->parts.size() ? &s->parts[index] : nullptr;
}

LRESULT CALLBACK StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusBar* s = Bars().For(hwnd, message);
    if (!s)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        if (auto* cs = (CREATESTRUCT*)lParam; cs && cs->lpszName)
            s->parts[0].text = cs->lpszName;
        Align(hwnd, s);
        return 0;
    case WM_SIZE:
        Align(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself; erasing beforehand would only flicker.
        return 1;
    case WM_PAINT:
        return winui::PaintIntoGivenDc(hwnd, wParam, [&](HDC dc) { Paint(hwnd, s, dc); });
    case WM_SETFONT:
        s->font = (HFONT)wParam;
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)s->font;
    case WM_SETTEXT:
        // Text is cut at 4096 bytes, and a null pointer clears it.
        s->parts[0].text = lParam ? std::string((const char*)lParam, strnlen((const char*)lParam, 4096)) : "";
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case SB_SETPARTS: {
        int count = (int)wParam;
        const int* edges = (const int*)lParam;
        if (count < 1 || count > SB_MAX_PARTS || !edges)
            return FALSE;
        // Parts that remain keep their text and type, those beyond the new count are dropped, and
        // added ones start empty.
        s->parts.resize((size_t)count);
        for (int i = 0; i < count; i++)
            s->parts[(size_t)i].right = edges[i];
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS: {
        int* out = (int*)lParam;
        if (out)
            for (size_t i = 0; i < s->parts.size() && (int)i < (int)wParam; i++)
                out[i] = s->parts[i].right;
        // The full count is returned even when the caller's array took fewer edges.
        return (LRESULT)s->parts.size();
    }
    case SB_SETTEXT: {
        Part* p = PartOf(s, wParam);
        if (!p)
            return FALSE;
        const char* text = (const char*)lParam;
        p->text = text ? std::string(text, strnlen(text, 4096)) : std::string();
        p->type = (UINT)wParam & 0xFF00u;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH: {
        Part* p = PartOf(s, wParam);
        if (!p)
            return 0;
        // SB_GETTEXT has no buffer size: the caller sizes it by SB_GETTEXTLENGTH.
        if (message == SB_GETTEXT && lParam) {
            std::memcpy((char*)lParam, p->text.c_str(), p->text.size() + 1);
        }
        // The length is in the low word and the drawing bits in the high word: "second" set with
        // SBT_POPOUT gives 6 and SBT_POPOUT.
        return MAKELONG(p->text.size(), p->type);
    }
    case SB_GETRECT: {
        RECT* r = (RECT*)lParam;
        if (!r || (!s->isSimple && wParam >= s->parts.size()))
            return FALSE;
        *r = PartRect(hwnd, s, s->isSimple ? 0 : wParam);
        return TRUE;
    }
    case SB_GETBORDERS: {
        int* b = (int*)lParam;
        if (b) {
            // These match PartRect: no side border, 2 pixels above, 2 between parts.
            b[0] = 0;
            b[1] = 2;
            b[2] = 2;
        }
        return TRUE;
    }
    case SB_SETMINHEIGHT:
        s->minHeight = std::clamp((int)wParam, 0, 1000);
        Align(hwnd, s);
        return 0;
    case SB_SIMPLE:
        s->isSimple = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case SB_ISSIMPLE:
        return s->isSimple;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

BOOL RegisterStatusBarClass()
{
    WNDCLASS probe{};
    // A second registration of the same name would fail, so an existing class counts as success.
    if (GetClassInfo(nullptr, STATUSCLASSNAME, &probe))
        return TRUE;
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StatusProc;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = STATUSCLASSNAME;
    return RegisterClass(&wc) != 0;
}
