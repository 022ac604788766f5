// The list view control ("SysListView32") in report view: columns shown by
// a header child, items kept by the control or, with LVS_OWNERDATA, asked
// from the parent row by row (only the rows being painted). The control
// keeps selection and focus in both modes. Painted through the window's DC.
#include "platform/winui/HeaderImpl.h"
#include "platform/winui/ListViewDefs.h"
#include "platform/winui/ListViewImpl.h"
#include "platform/winui/ListViewRanges.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"
#include "platform/winui/PaintControl.h"

#include "platform/win32/Mbcs.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace winui {

namespace {

// An owner-data list stores only a count and selection ranges, so it may be a hundred times longer
// than a list that keeps its items.
constexpr int kMaxOwnerCount = 100000000;
constexpr int kMaxItems = 1000000;
// Bounds the columns, and also the subitem numbers that SetItemText accepts.
constexpr int kMaxColumns = 256;
// Bytes offered to the parent for a text answer and to the header for a column title, terminator
// included.
constexpr int kTextBuffer = 260;
// The width given to a check box when no state image list is set, and the least row height needed
// to show it.
constexpr int kStateIconSize = 16;
// A longer pause than this between two characters starts a new search prefix.
constexpr DWORD kTypeAheadMs = 1000;
constexpr int kMaxTypeAhead = 64;

// One row of a list that keeps its own items. Owner-data lists have none of these and ask the
// parent instead.
struct LvItem {
    std::string text;
    // Set when the text was given as LPSTR_TEXTCALLBACK. The text member is then empty and Fetch
    // asks the parent each time.
    bool textCallback = false;
    // Grows only when a subitem is set, so it may be shorter than the column count. Readers treat
    // a missing entry as empty text.
    std::vector<std::string> sub; // by subitem number - 1
    // May hold I_IMAGECALLBACK, in which case Fetch asks the parent for the index.
    int image = 0;
    UINT state = 0; // everything but LVIS_FOCUSED
    LPARAM lParam = 0;
    int indent = 0;
};

// Runs parallel to the header's items, by index and not by display order. Width, title and order
// live in the header alone, so both sides must be inserted into and deleted from together.
struct LvColumn {
    int fmt = LVCFMT_LEFT;
    int subItem = 0;
    int image = -1;
};

// Everything the control knows about one window, made in WM_NCCREATE and freed in WM_NCDESTROY.
// Any notification runs the parent's code, which may destroy the list or change its items. That is
// why code that goes on using this state after a notification looks it up and checks the index
// again.
struct LvState {
    HWND header = nullptr;
    std::vector<LvColumn> columns;
    std::vector<LvItem> items;
    // The row count in owner-data mode only; a kept list uses items.size().
    int ownerCount = 0;
    // The selected rows of an owner-data list as half-open ranges, so selecting a hundred million
    // rows costs one entry.
    IndexRanges ownerSelected;
    // The only record of the focused item, -1 for none. GetState adds LVIS_FOCUSED from it.
    int focus = -1;
    // The fixed end of a Shift selection, -1 for none.
    int mark = -1;
    // The first line shown: a row in report view, a line of cells in icon view. It is kept between
    // 0 and MaxTop, so changes to the count, size or row height have to clamp it.
    int top = 0;
    // The three image lists and the font belong to the caller. The control stores the handles and
    // does not destroy them.
    HIMAGELIST normal = nullptr;
    HIMAGELIST small = nullptr;
    HIMAGELIST stateImages = nullptr;
    DWORD exStyle = 0;
    HFONT font = nullptr;
    int textHeight = 13;
    COLORREF bk = 0;
    COLORREF text = 0;
    // CLR_NONE means that text takes the list's own background colour.
    COLORREF textBk = CLR_NONE;
    LONG iconSpacing = MAKELONG(75, 75);
    std::string typeAhead;
    DWORD typeAheadTick = 0;
    // Wheel movement smaller than one notch, carried over to the next message.
    int wheelRest = 0;
    int thumbDrag = -1; // the press offset inside the dragged thumb
    HWND edit = nullptr; // the label being edited
    int editItem = -1;
    // The edit control's own window procedure while LabelEditProc stands in front of it.
    WNDPROC editProc = nullptr;
};

// The unique_ptr keeps each LvState at a fixed address while other lists come and go, so
// references to it hold until its own window is destroyed.
std::map<HWND, std::unique_ptr<LvState>>& States()
{
    static std::map<HWND, std::unique_ptr<LvState>> states;
    return states;
}

// Null once the window has gone through WM_NCDESTROY. Calling this after a notification is how the
// code learns whether its state still exists.
LvState* StateOf(HWND hwnd)
{
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : it->second.get();
}

DWORD StyleOf(HWND hwnd)
{
    return (DWORD)::GetWindowLongPtr(hwnd, GWL_STYLE);
}

bool OwnerData(HWND hwnd)
{
    return (StyleOf(hwnd) & LVS_OWNERDATA) != 0;
}

// Every range check goes through this, so the same index code serves both modes.
int Count(HWND hwnd, const LvState& s)
{
    return OwnerData(hwnd) ? s.ownerCount : (int)s.items.size();
}

bool Valid(HWND hwnd, const LvState& s, int i)
{
    return i >= 0 && i < Count(hwnd, s);
}

// Completes the header and sends WM_NOTIFY synchronously, so the parent's answers are in the
// caller's structure on return. Without a parent the result is 0, which callers take as no
// objection and default drawing.
LRESULT SendNotify(HWND hwnd, NMHDR* hdr, UINT code)
{
    HWND parent = ::GetParent(hwnd);
    hdr->hwndFrom = hwnd;
    hdr->idFrom = (UINT_PTR)::GetDlgCtrlID(hwnd);
    hdr->code = code;
    if (!parent)
        return 0;
    return ::SendMessage(parent, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr);
}

// The result matters for LVN_ITEMCHANGING, where nonzero refuses the change, and for
// LVN_DELETEALLITEMS, where nonzero silences the notifications for single items.
LRESULT NotifyListView(HWND hwnd, UINT code, int item, int subItem, UINT newState, UINT oldState, UINT changed,
                       LPARAM lParam, POINT pt = {0, 0})
{
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = subItem;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = lParam;
    nm.ptAction = pt;
    return SendNotify(hwnd, &nm.hdr, code);
}

LRESULT NotifyActivate(HWND hwnd, UINT code, int item, int subItem, POINT pt, UINT keyFlags)
{
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = subItem;
    nm.ptAction = pt;
    nm.uKeyFlags = keyFlags;
    return SendNotify(hwnd, &nm.hdr, code);
}

// ----- geometry -----

int HeaderHeight(HWND, const LvState& s)
{
    // With no visible header the rows start at the top of the client area.
    if (!s.header || !::IsWindowVisible(s.header))
        return 0;
    RECT r{};
    ::GetClientRect(s.header, &r);
    return r.bottom;
}

// Returns the width and, if asked, the height. Both are 0 without a small image list, so the icon
// then takes no room in the row.
int SmallCx(const LvState& s, int* cy = nullptr)
{
    int cx = 0, h = 0;
    if (s.small)
        ImageList_GetIconSize(s.small, &cx, &h);
    if (cy)
        *cy = h;
    return cx;
}

// The width of the state column. A state image list wins over the built-in check boxes, and 0
// means the row has no state column.
int StateCx(const LvState& s)
{
    if (s.stateImages) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.stateImages, &cx, &cy);
        return cx;
    }
    return (s.exStyle & LVS_EX_CHECKBOXES) ? kStateIconSize : 0;
}

// The tallest of text, icon and check box plus a little spacing: text of 13 gives 16, and icons of
// 16 raise it to 17. The text height is at least 1, so the result is never 0 and can be divided
// by.
int RowHeight(const LvState& s)
{
    int cy = 0;
    SmallCx(s, &cy);
    int h = std::max(s.textHeight + 3, cy + 1);
    if (StateCx(s))
        h = std::max(h, kStateIconSize + 1);
    return h;
}

// Icon view: items in cells of the icon spacing, line after line; the
// scroll position counts lines of cells (rows in report view).
bool IconMode(HWND hwnd)
{
    return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_ICON;
}

// The low word of the spacing. The floor of 16 also keeps a spacing of 0 from causing a division
// by zero.
int CellWidth(const LvState& s)
{
    return std::max(16, (int)LOWORD(s.iconSpacing));
}

int CellHeight(const LvState& s)
{
    return std::max(16, (int)HIWORD(s.iconSpacing));
}

// Icon view sets aside 16 pixels for the scroll bar whether or not it shows. A client 400 wide
// with cells of 75 gives 384 / 75 = 5. Report view has one item per line.
int PerLine(HWND hwnd, const LvState& s)
{
    if (!IconMode(hwnd))
        return 1;
    RECT r{};
    ::GetClientRect(hwnd, &r);
    return std::max(1, (int)(r.right - 16) / CellWidth(s));
}

// Counts only lines that fit whole. A very low window gives 0, so callers that use it as a step or
// divisor raise it to 1.
int LinesPerPage(HWND hwnd, const LvState& s)
{
    RECT r{};
    ::GetClientRect(hwnd, &r);
    int h = r.bottom - HeaderHeight(hwnd, s);
    return std::max(0, h / (IconMode(hwnd) ? CellHeight(s) : RowHeight(s)));
}

int Lines(HWND hwnd, const LvState& s)
{
    int per = PerLine(hwnd, s);
    // Rounds up: 11 items at 5 per line need (11 + 4) / 5 = 3 lines.
    return (Count(hwnd, s) + per - 1) / per;
}

int PerPage(HWND hwnd, const LvState& s)
{
    return LinesPerPage(hwnd, s) * PerLine(hwnd, s);
}

// The top line that puts the last line at the bottom: 30 lines with 10 per page give 20. Taking a
// page as at least 1 stops at the last line even in a window too low for a whole one.
int MaxTop(HWND hwnd, const LvState& s)
{
    return std::max(0, Lines(hwnd, s) - std::max(1, LinesPerPage(hwnd, s)));
}

// The cell, icon and label of an item in icon view.
struct IconParts {
    RECT cell, icon, label;
};

// Works in client coordinates, so lines above the top get a negative y. With 5 cells of 75 x 75
// per line and top 0, item 7 has its cell at (150, 75), a 32-pixel icon at x = 150 + 21 = 171, and
// its label from y = 111 to 149.
IconParts IconPartsOf(HWND hwnd, const LvState& s, int item)
{
    IconParts p{};
    int per = PerLine(hwnd, s);
    int x = (item % per) * CellWidth(s);
    int y = (item / per - s.top) * CellHeight(s);
    SetRect(&p.cell, x, y, x + CellWidth(s), y + CellHeight(s));
    int cx = 32, cy = 32;
    if (s.normal)
        ImageList_GetIconSize(s.normal, &cx, &cy);
    int ix = x + (CellWidth(s) - cx) / 2;
    SetRect(&p.icon, ix, y + 2, ix + cx, y + 2 + cy);
    SetRect(&p.label, x + 2, y + cy + 4, x + CellWidth(s) - 2, y + CellHeight(s) - 1);
    return p;
}

int ColumnCount(const LvState& s)
{
    return (int)s.columns.size();
}

// The header holds the widths. A missing header or a failed query counts as 0, which painting
// treats as a hidden column.
int ColumnWidth(const LvState& s, int col)
{
    HDITEM h{};
    h.mask = HDI_WIDTH;
    if (!s.header || !::SendMessage(s.header, HDM_GETITEM, (WPARAM)col, (LPARAM)&h))
        return 0;
    return h.cxy;
}

// Left and right of every column (by column index), in display order.
struct ColumnSpan {
    int col;
    int left;
    int right;
};

// Lays the columns side by side as the user has ordered them. With widths 100 and 50 and the order
// {1, 0}, column 1 spans 0 to 50 and column 0 spans 50 to 150.
std::vector<ColumnSpan> Spans(const LvState& s)
{
    std::vector<ColumnSpan> out;
    int n = ColumnCount(s);
    std::vector<int> order((size_t)n);
    // If the header gives no order, the columns are taken in index order.
    if (n > 0 && !::SendMessage(s.header, HDM_GETORDERARRAY, (WPARAM)n, (LPARAM)order.data()))
        for (int i = 0; i < n; ++i)
            order[(size_t)i] = i;
    int x = 0;
    for (int col : order) {
        int w = ColumnWidth(s, col);
        out.push_back({col, x, x + w});
        x += w;
    }
    return out;
}

// Rows above the top get a y less than the header's bottom; callers check for that or clip.
int RowTop(HWND hwnd, const LvState& s, int item)
{
    return HeaderHeight(hwnd, s) + (item - s.top) * RowHeight(s);
}

int TotalWidth(const LvState& s)
{
    int x = 0;
    for (auto& sp : Spans(s))
        x = std::max(x, sp.right);
    return x;
}

// The parts of column 0 of a row: state icon, icon and label.
struct ItemParts {
    RECT bounds;
    RECT state;
    RECT icon;
    RECT label;
};

// Places the parts from left to right: a 2-pixel margin, state, indent, icon, label. With column 0
// at 0 to 120, check boxes, indent 1 and 16-pixel icons, the state is 2 to 18, the icon 34 to 50
// and the label 50 to 120. Painting, hit tests and label editing share these numbers, so clicks
// land on what is drawn.
ItemParts PartsOf(HWND hwnd, const LvState& s, int item, int indent)
{
    ItemParts p{};
    int y = RowTop(hwnd, s, item);
    int h = RowHeight(s);
    int left = 0, right = 0;
    // Column 0 can have been dragged to any place, so its span is searched for.
    for (auto& sp : Spans(s))
        if (sp.col == 0) {
            left = sp.left;
            right = sp.right;
        }
    SetRect(&p.bounds, 0, y, std::max(TotalWidth(s), right), y + h);
    int x = left + 2;
    int sc = StateCx(s);
    SetRect(&p.state, x, y, x + sc, y + h);
    x += sc;
    int ic = SmallCx(s);
    // An indent step is one icon wide, or 16 pixels when the icons are narrower or absent.
    x += std::max(0, indent) * std::max(ic, 16);
    SetRect(&p.icon, x, y, x + ic, y + h);
    x += ic;
    // In a column narrower than its icons x lies beyond right. The min and max then keep the
    // rectangle from being reversed.
    SetRect(&p.label, std::min(x, right), y, std::max(x, right), y + h);
    return p;
}

void InvalidateRows(HWND hwnd, const LvState& s);

void InvalidateItem(HWND hwnd, const LvState& s, int item)
{
    // An icon view label has no simple row to repaint, so the whole window is invalidated.
    if (IconMode(hwnd)) {
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    int h = RowHeight(s);
    int y = RowTop(hwnd, s, item);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    // A row wholly under the header or below the window needs no repaint.
    if (y + h <= HeaderHeight(hwnd, s) || y >= client.bottom)
        return;
    RECT r{0, y, client.right, y + h};
    ::InvalidateRect(hwnd, &r, TRUE);
}

void InvalidateRows(HWND hwnd, const LvState& s)
{
    RECT client{};
    ::GetClientRect(hwnd, &client);
    // Starts below the header, which is a child window and paints itself.
    client.top = HeaderHeight(hwnd, s);
    ::InvalidateRect(hwnd, &client, TRUE);
}

bool BarShown(HWND hwnd, const LvState& s);
// Width of the scroll bar and height of its arrow buttons.
constexpr int kBar = 16;

// Fits the header to the window and shows or hides it. It must run again whenever the bar may
// appear or vanish, that is after changes of size, font, item count or extended style.
void Layout(HWND hwnd, LvState& s)
{
    if (!s.header)
        return;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    // The bar is drawn in the client area, so the header has to stop short of it.
    if (BarShown(hwnd, s))
        client.right = std::max<LONG>(client.left, client.right - kBar);
    DWORD style = StyleOf(hwnd);
    // Only report view has a header. Hiding it makes HeaderHeight return 0, which moves the rows
    // up.
    bool show = (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER);
    WINDOWPOS wp{};
    // HDM_LAYOUT takes the room available and fills wp with the place the header wants.
    HDLAYOUT layout{&client, &wp};
    ::SendMessage(s.header, HDM_LAYOUT, 0, (LPARAM)&layout);
    ::SetWindowPos(s.header, nullptr, wp.x, wp.y, wp.cx, wp.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// Measures the current font and must run after each change of it, since RowHeight builds on the
// result. With no font set it uses the same default font as painting does.
void UpdateTextHeight(LvState& s)
{
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, s.font ? (HGDIOBJ)s.font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    s.textHeight = std::max(1, (int)tm.tmHeight);
}

// ----- item data -----

void CopyText(const std::string& text, LPSTR out, int max)
{
    // Nothing is written without a real buffer. LPSTR_TEXTCALLBACK is a marker value, not memory
    // that can be written to.
    if (!out || max <= 0 || out == LPSTR_TEXTCALLBACK)
        return;
    // Leaves one byte for the terminator: "Hello" into a buffer of 4 becomes "Hel".
    size_t n = std::min(text.size(), (size_t)max - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// The text a display-info answer left: in our buffer or in the parent's.
std::string AnswerText(const LVITEM& item, const char* buffer, int bufferSize)
{
    if (!item.pszText || item.pszText == LPSTR_TEXTCALLBACK)
        return {};
    // An answer in our own buffer is bounded by its size, and one in the parent's memory by 4096
    // bytes. An unterminated answer is cut there.
    size_t limit = item.pszText == buffer ? (size_t)bufferSize : 4096;
    return std::string(item.pszText, strnlen(item.pszText, limit));
}

// What a row shows in one subitem, asked from the parent where the control keeps nothing.
struct ShownItem {
    std::string text;
    // -1 means no image, and painting skips the icon.
    int image = -1;
    int indent = 0;
    UINT stateImage = 0; // the LVIS_STATEIMAGEMASK bits
    LPARAM lParam = 0;
};

// Gathers what one cell shows. A kept list answers from its item and asks only for parts marked as
// callbacks; an owner-data list asks for all of it. The item must be valid, since a kept list
// indexes with it directly. When the parent is asked, the list may be gone on return, so after the
// notification only local values are used here.
ShownItem Fetch(HWND hwnd, LvState& s, int item, int subItem)
{
    ShownItem out;
    bool owner = OwnerData(hwnd);
    const LvItem* it = owner ? nullptr : &s.items[(size_t)item];
    UINT ask = 0;
    if (it) {
        out.lParam = it->lParam;
        out.stateImage = it->state & LVIS_STATEIMAGEMASK;
        // Image, indent and callbacks apply to subitem 0 alone. Other subitems have only text,
        // empty where none was set.
        if (subItem == 0) {
            out.indent = it->indent;
            out.image = it->image;
            if (it->textCallback)
                ask |= LVIF_TEXT;
            else
                out.text = it->text;
            if (it->image == I_IMAGECALLBACK)
                ask |= LVIF_IMAGE;
        } else if ((size_t)subItem <= it->sub.size()) {
            out.text = it->sub[(size_t)subItem - 1];
        }
    } else {
        ask = subItem == 0 ? (LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT) : LVIF_TEXT;
    }
    // Nothing is left to ask, so most cells of a kept list cause no notification.
    if (!ask)
        return out;
    char buffer[kTextBuffer] = {0};
    NMLVDISPINFO di{};
    di.item.mask = ask;
    di.item.iItem = item;
    di.item.iSubItem = subItem;
    di.item.pszText = buffer;
    di.item.cchTextMax = kTextBuffer;
    di.item.stateMask = subItem == 0 ? LVIS_STATEIMAGEMASK : 0;
    // Lets the parent find its own record for a kept item. It is 0 for owner-data lists.
    di.item.lParam = out.lParam;
    SendNotify(hwnd, &di.hdr, LVN_GETDISPINFO);
    if (ask & LVIF_TEXT)
        out.text = AnswerText(di.item, buffer, kTextBuffer);
    if (ask & LVIF_IMAGE)
        out.image = di.item.iImage;
    // The indent is multiplied by the icon width later, so an unbounded answer could overflow or
    // push the label far away.
    if (ask & LVIF_INDENT)
        out.indent = std::clamp(di.item.iIndent, 0, 64);
    // LVIF_STATE is not among the bits asked for, so the state image counts only if the parent
    // sets that bit in its answer, and then only within its own state mask.
    if (owner && (di.item.mask & LVIF_STATE))
        out.stateImage = di.item.state & di.item.stateMask & LVIS_STATEIMAGEMASK;
    return out;
}

// Puts the full state together from where its parts are kept. An owner-data list knows only
// selection and focus, so its state image bits are missing here and come from Fetch. An invalid
// index gives 0.
UINT GetState(HWND hwnd, const LvState& s, int i)
{
    if (!Valid(hwnd, s, i))
        return 0;
    UINT st = OwnerData(hwnd) ? (s.ownerSelected.Contains(i) ? LVIS_SELECTED : 0u) : s.items[(size_t)i].state;
    if (s.focus == i)
        st |= LVIS_FOCUSED;
    return st;
}

LPARAM ItemParam(HWND hwnd, const LvState& s, int i)
{
    return !OwnerData(hwnd) && Valid(hwnd, s, i) ? s.items[(size_t)i].lParam : 0;
}

// Sets the bits of mask on one item, with LVN_ITEMCHANGING (kept lists) and LVN_ITEMCHANGED.
bool SetState(HWND hwnd, int i, UINT state, UINT mask);

// Writes the new state without notifying anyone. SetState does the asking and reporting around it,
// and the index must already be valid.
void ChangeOne(HWND hwnd, LvState& s, int i, UINT next)
{
    if (OwnerData(hwnd)) {
        if (next & LVIS_SELECTED)
            s.ownerSelected.Add(i, i + 1);
        else
            s.ownerSelected.Remove(i, i + 1);
    } else {
        // Focus is stripped because s.focus alone records it; a second copy could disagree.
        s.items[(size_t)i].state = next & ~LVIS_FOCUSED;
    }
    if (next & LVIS_FOCUSED)
        s.focus = i;
    else if (s.focus == i)
        s.focus = -1;
    InvalidateItem(hwnd, s, i);
}

// Works out the new bits, asks the parent, clears the focus or selection of other items as needed,
// then applies and reports the change. Each notification in between can alter the list, so the
// state is looked up and the index checked again after it. False means refused, invalid or
// destroyed.
bool SetState(HWND hwnd, int i, UINT state, UINT mask)
{
    LvState* s = StateOf(hwnd);
    if (!s || !Valid(hwnd, *s, i))
        return false;
    bool owner = OwnerData(hwnd);
    if (owner)
        mask &= LVIS_SELECTED | LVIS_FOCUSED; // the parent keeps the rest
    UINT old = GetState(hwnd, *s, i);
    // Only bits in mask change. With FOCUSED = 1 and SELECTED = 2, old 2, mask 3 and state 1 give
    // 1: focus gained and selection lost.
    UINT next = (old & ~mask) | (state & mask);
    // No change means success without a notification. This is why callers can apply SetState to
    // every row cheaply.
    if (old == next)
        return true;
    // A nonzero answer vetoes the change. Owner-data lists are not asked.
    if (!owner && NotifyListView(hwnd, LVN_ITEMCHANGING, i, 0, next, old, LVIF_STATE, ItemParam(hwnd, *s, i)))
        return false;
    if (!(s = StateOf(hwnd)) || !Valid(hwnd, *s, i))
        return false;
    // One focused item; one selected item in a single-selection list.
    if ((next & LVIS_FOCUSED) && s->focus >= 0 && s->focus != i) {
        int was = s->focus;
        // The recursive call lets the parent hear about the item losing focus before the new one
        // gains it. It clears bits only, so it goes no deeper.
        SetState(hwnd, was, 0, LVIS_FOCUSED);
        if (!(s = StateOf(hwnd)))
            return false;
    }
    if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (StyleOf(hwnd) & LVS_SINGLESEL)) {
        // An owner-data list jumps from one selected row to the next, where a kept list looks at
        // each item. The count is read again on every pass because the nested notifications may
        // shorten the list.
        for (int j = owner ? s->ownerSelected.Next(-1) : 0; j >= 0 && j < Count(hwnd, *s);) {
            if (j != i && (GetState(hwnd, *s, j) & LVIS_SELECTED)) {
                SetState(hwnd, j, 0, LVIS_SELECTED);
                if (!(s = StateOf(hwnd)))
                    return false;
            }
            j = owner ? s->ownerSelected.Next(j) : j + 1;
        }
    }
    if (!Valid(hwnd, *s, i))
        return false;
    // Computed afresh, since the nested changes may have touched this item too. The report then
    // carries the bits really replaced.
    old = GetState(hwnd, *s, i);
    next = (old & ~mask) | (state & mask);
    ChangeOne(hwnd, *s, i, next);
    NotifyListView(hwnd, LVN_ITEMCHANGED, i, 0, next, old, LVIF_STATE, ItemParam(hwnd, *s, i));
    return true;
}

// item -1: every item. An owner-data list changes its selection at once and
// reports it as one LVN_ITEMCHANGED with item -1.
bool SetStateAll(HWND hwnd, UINT state, UINT mask)
{
    LvState* s = StateOf(hwnd);
    if (!s)
        return false;
    if (OwnerData(hwnd)) {
        mask &= LVIS_SELECTED | LVIS_FOCUSED;
        if (!mask)
            return true;
        if (mask & LVIS_SELECTED) {
            // Select-all has no effect on the ranges of a single-selection list, while clearing
            // works in both kinds.
            if ((state & LVIS_SELECTED) && !(StyleOf(hwnd) & LVS_SINGLESEL))
                s->ownerSelected.Add(0, s->ownerCount);
            else if (!(state & LVIS_SELECTED))
                s->ownerSelected.Clear();
        }
        if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED))
            s->focus = -1;
        InvalidateRows(hwnd, *s);
        // No old state is worked out per row: the report gives 0 when bits are set and the whole
        // mask when they are cleared.
        UINT oldBits = (state & mask) ? 0 : mask;
        NotifyListView(hwnd, LVN_ITEMCHANGED, -1, 0, state & mask, oldBits, LVIF_STATE, 0);
        return true;
    }
    // A kept list goes through SetState item by item, so the parent can veto and sees a report for
    // each change.
    int n = (int)s->items.size();
    for (int i = 0; i < n; ++i) {
        // The bit is dropped from the second pass on, so item 0 gets the focus. Otherwise it would
        // travel through every row and end on the last.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && i != 0)
            mask &= ~LVIS_FOCUSED; // focus goes to one item only
        SetState(hwnd, i, state, mask);
        if (!(s = StateOf(hwnd)))
            return false;
        // The parent may delete items while being notified. Items it adds are not visited.
        n = std::min(n, (int)s->items.size());
    }
    return true;
}

// Clears the selection except keep (-1: none) the way a plain click does.
void DeselectAllBut(HWND hwnd, int keep)
{
    LvState* s = StateOf(hwnd);
    if (!s)
        return;
    if (OwnerData(hwnd)) {
        bool keepSelected = keep >= 0 && s->ownerSelected.Contains(keep);
        int64_t selected = s->ownerSelected.Count();
        // Returns early when nothing would change, which avoids a repaint and a notification.
        if (selected == 0 || (selected == 1 && keepSelected))
            return;
        SetStateAll(hwnd, 0, LVIS_SELECTED);
        // SetStateAll has just cleared every row, so the kept one is put back directly, without a
        // report of its own.
        if (keepSelected && (s = StateOf(hwnd)))
            s->ownerSelected.Add(keep, keep + 1);
        return;
    }
    // The size is read on each pass because SetState can run code that removes items.
    for (int i = 0; i < (int)s->items.size(); ++i) {
        if (i != keep && (s->items[(size_t)i].state & LVIS_SELECTED)) {
            SetState(hwnd, i, 0, LVIS_SELECTED);
            if (!(s = StateOf(hwnd)))
                return;
        }
    }
}

// Makes the rows from a to b the whole selection, both ends included and given in either order. An
// owner-data list swaps its ranges and sends one report for item -1; a kept list reports only the
// rows whose state differs.
void SelectRange(HWND hwnd, int a, int b)
{
    LvState* s = StateOf(hwnd);
    if (!s)
        return;
    if (a > b)
        std::swap(a, b);
    if (OwnerData(hwnd)) {
        s->ownerSelected.Clear();
        // The ranges are half-open, so the inclusive b needs + 1.
        s->ownerSelected.Add(a, b + 1);
        InvalidateRows(hwnd, *s);
        NotifyListView(hwnd, LVN_ITEMCHANGED, -1, 0, LVIS_SELECTED, 0, LVIF_STATE, 0);
        return;
    }
    for (int i = 0; i < (int)s->items.size(); ++i) {
        SetState(hwnd, i, (i >= a && i <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        if (!(s = StateOf(hwnd)))
            return;
    }
}

// For a kept list this walks all items; for an owner-data list the ranges are summed.
int64_t SelectedCount(HWND hwnd, const LvState& s)
{
    if (OwnerData(hwnd))
        return s.ownerSelected.Count();
    int64_t n = 0;
    for (auto& it : s.items)
        n += (it.state & LVIS_SELECTED) ? 1 : 0;
    return n;
}

// Looks for the next item after start that meets the flags. The start itself is left out, so -1
// begins at item 0, and -1 comes back when there is none.
int NextItem(HWND hwnd, const LvState& s, int start, UINT flags)
{
    int n = Count(hwnd, s);
    // Searches towards lower indices. The 3 picks the focused and selected bits, which have the
    // same values in the LVNI and LVIS sets, so both must be present when both are asked for.
    if (flags & LVNI_ABOVE) {
        int i = start - 1;
        for (; i >= 0; --i)
            if (!(flags & (LVNI_SELECTED | LVNI_FOCUSED)) || (GetState(hwnd, s, i) & flags & 3u) == (flags & 3u))
                return i;
        return -1;
    }
    // At most one item has the focus, so it is compared with start directly instead of searching.
    if (flags & LVNI_FOCUSED) {
        if (s.focus > start && s.focus < n &&
            (!(flags & LVNI_SELECTED) || (GetState(hwnd, s, s.focus) & LVIS_SELECTED)))
            return s.focus;
        return -1;
    }
    if (flags & LVNI_SELECTED) {
        // The ranges find the next selected row without walking the rows between.
        if (OwnerData(hwnd)) {
            int i = s.ownerSelected.Next(start);
            return i < n ? i : -1;
        }
        for (int i = std::max(0, start + 1); i < n; ++i)
            if (s.items[(size_t)i].state & LVIS_SELECTED)
                return i;
        return -1;
    }
    int i = start + 1;
    return i >= 0 && i < n ? i : -1;
}

// ----- scrolling -----

void ScrollTo(HWND hwnd, LvState& s, int top)
{
    // The limits are applied here, so callers pass plain sums such as top - 1 or top + page
    // unchecked.
    top = std::clamp(top, 0, MaxTop(hwnd, s));
    if (top == s.top)
        return;
    s.top = top;
    ::InvalidateRect(hwnd, nullptr, TRUE);
}

bool EnsureVisible(HWND hwnd, LvState& s, int i, bool partialOk)
{
    if (!Valid(hwnd, s, i))
        return false;
    int page = std::max(1, LinesPerPage(hwnd, s));
    int line = i / PerLine(hwnd, s);
    if (line < s.top)
        ScrollTo(hwnd, s, line);
    else if (line >= s.top + page && !(partialOk && line == s.top + page))
        ScrollTo(hwnd, s, line - page + 1);
    return true;
}

// ----- the vertical scroll bar (drawn in the client area's right edge) -----

bool BarShown(HWND hwnd, const LvState& s)
{
    // PerLine sets aside the bar's width in any case, so showing the bar cannot change the number
    // of lines and with it this answer.
    return !(StyleOf(hwnd) & LVS_NOSCROLL) && Lines(hwnd, s) > LinesPerPage(hwnd, s);
}

struct BarParts {
    RECT bar, up, down, thumb;
    int trackTop, trackLength, thumbLength;
};

// Computes the bar from the current count, page and top. Painting, presses and drags all use it,
// so they agree on the places. With 200 pixels of height, 100 lines, page 10 and top 45, the track
// is 168 long, the thumb 16, and its top at 16 + 152 * 45 / 90 = 92.
BarParts BarOf(HWND hwnd, const LvState& s)
{
    BarParts b{};
    RECT client{};
    ::GetClientRect(hwnd, &client);
    SetRect(&b.bar, client.right - kBar, 0, client.right, client.bottom);
    // In a low window the two arrows share the height, so they do not overlap.
    int arrow = std::min(kBar, (int)client.bottom / 2);
    SetRect(&b.up, b.bar.left, 0, b.bar.right, arrow);
    SetRect(&b.down, b.bar.left, client.bottom - arrow, b.bar.right, client.bottom);
    b.trackTop = arrow;
    b.trackLength = std::max(0, (int)client.bottom - 2 * arrow);
    int count = std::max(1, Lines(hwnd, s));
    int page = std::max(1, LinesPerPage(hwnd, s));
    // The thumb length is proportional to the page but at least 8 pixels, or the whole track if
    // that is shorter. The 64-bit product avoids overflow with long lists.
    b.thumbLength = std::clamp((int)((int64_t)b.trackLength * page / count), std::min(8, b.trackLength),
                               b.trackLength);
    int maxTop = MaxTop(hwnd, s);
    // When nothing can scroll the thumb stays at the top of the track, which also avoids dividing
    // by zero.
    int y = b.trackTop + (maxTop > 0 ? (int)((int64_t)(b.trackLength - b.thumbLength) * s.top / maxTop) : 0);
    SetRect(&b.thumb, b.bar.left, y, b.bar.right, y + b.thumbLength);
    return b;
}

void PaintBar(HWND hwnd, const LvState& s, HDC dc)
{
    BarParts b = BarOf(hwnd, s);
    RECT track{b.bar.left, b.up.bottom, b.bar.right, b.down.top};
    HBRUSH light = ::CreateSolidBrush(GetSysColor(COLOR_3DLIGHT));
    ::FillRect(dc, &track, light);
    ::DeleteObject(light);
    for (int k = 0; k < 2; ++k) {
        RECT box = k == 0 ? b.up : b.down;
        ::FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        RECT edge = box;
        ::DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
        int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        POINT tri[3];
        // The up arrow has its base below its tip, the down arrow the reverse. The null pen leaves
        // only the filled shape.
        if (k == 0) {
            tri[0] = {cx - 4, cy + 2};
            tri[1] = {cx + 4, cy + 2};
            tri[2] = {cx, cy - 2};
        } else {
            tri[0] = {cx - 4, cy - 2};
            tri[1] = {cx + 4, cy - 2};
            tri[2] = {cx, cy + 2};
        }
        HGDIOBJ oldBrush = ::SelectObject(dc, GetSysColorBrush(COLOR_BTNTEXT));
        HGDIOBJ oldPen = ::SelectObject(dc, GetStockObject(NULL_PEN));
        ::Polygon(dc, tri, 3);
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
    }
    RECT thumb = b.thumb;
    ::FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

void ScrollTo(HWND hwnd, LvState& s, int top);

// A press on the bar: arrows scroll a line, the track a page, the thumb drags.
void BarPress(HWND hwnd, LvState& s, POINT pt)
{
    BarParts b = BarOf(hwnd, s);
    int page = std::max(1, LinesPerPage(hwnd, s));
    // The arrows are tested before the thumb, so what is left of the bar is the track above, the
    // track below and the thumb itself.
    if (PtInRect(&b.up, pt))
        ScrollTo(hwnd, s, s.top - 1);
    else if (PtInRect(&b.down, pt))
        ScrollTo(hwnd, s, s.top + 1);
    else if (pt.y < b.thumb.top)
        ScrollTo(hwnd, s, s.top - page);
    else if (pt.y >= b.thumb.bottom)
        ScrollTo(hwnd, s, s.top + page);
    else {
        // Remembering where the thumb was gripped keeps it from jumping under the mouse. The
        // capture makes moves outside the window arrive as well.
        s.thumbDrag = pt.y - b.thumb.top;
        ::SetCapture(hwnd);
    }
}

// The reverse of the thumb position in BarOf. With that example and a grip of 4, y = 96 gives an
// offset of 96 - 4 - 16 = 76 and a top of 90 * 76 / 152 = 45.
void BarDrag(HWND hwnd, LvState& s, int y)
{
    BarParts b = BarOf(hwnd, s);
    int room = b.trackLength - b.thumbLength;
    // A thumb as long as the track has nowhere to go, and room is a divisor below.
    if (room <= 0)
        return;
    int offset = std::clamp(y - s.thumbDrag - b.trackTop, 0, room);
    ScrollTo(hwnd, s, (int)((int64_t)MaxTop(hwnd, s) * offset / room));
}

// ----- hit tests -----

void HitTest(HWND hwnd, LvState& s, LVHITTESTINFO* h, bool sub)
{
    // Starts from no hit, so the early returns below leave a complete answer.
    h->flags = 0;
    h->iItem = -1;
    h->iSubItem = 0;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    int hh = HeaderHeight(hwnd, s);
    // The bar is not part of the items, so a point on it counts as right of them.
    if (BarShown(hwnd, s))
        client.right = std::max<LONG>(0, client.right - kBar);
    POINT pt = h->pt;
    if (pt.y < hh || pt.x < 0 || pt.x >= client.right || pt.y >= client.bottom) {
        h->flags = pt.y < hh ? LVHT_ABOVE : pt.y >= client.bottom ? LVHT_BELOW
                                            : pt.x < 0             ? LVHT_TOLEFT
                                                                   : LVHT_TORIGHT;
        if (pt.y >= hh && pt.y < client.bottom)
            h->flags = pt.x < 0 ? LVHT_TOLEFT : LVHT_TORIGHT;
        return;
    }
    if (IconMode(hwnd)) {
        int per = PerLine(hwnd, s);
        int col = pt.x / CellWidth(s);
        // Full lines above the point times the cells per line, plus the column: top 1, second
        // visible line, 5 per line and column 2 give (1 + 1) * 5 + 2 = 12.
        int item = (s.top + pt.y / CellHeight(s)) * per + col;
        h->flags = LVHT_NOWHERE;
        // The strip right of the last cell would otherwise be counted as the first item of the
        // next line.
        if (col >= per || !Valid(hwnd, s, item))
            return;
        IconParts p = IconPartsOf(hwnd, s, item);
        if (PtInRect(&p.icon, pt))
            h->flags = LVHT_ONITEMICON;
        else if (PtInRect(&p.label, pt))
            h->flags = LVHT_ONITEMLABEL;
        // Space in a cell outside icon and label hits no item.
        if (h->flags != LVHT_NOWHERE)
            h->iItem = item;
        return;
    }
    int item = s.top + (pt.y - hh) / RowHeight(s);
    if (!Valid(hwnd, s, item)) {
        h->flags = LVHT_NOWHERE;
        return;
    }
    int col = -1;
    // The span carries the column index, so the result is right even when the columns have been
    // reordered.
    for (auto& sp : Spans(s))
        if (pt.x >= sp.left && pt.x < sp.right)
            col = sp.col;
    if (col < 0) {
        h->flags = LVHT_NOWHERE;
        if (sub)
            h->iItem = -1;
        return;
    }
    // A column can show any subitem, so its index is translated before comparing with 0.
    int subItem = s.columns[(size_t)col].subItem;
    bool full = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    if (subItem == 0) {
        int indent = OwnerData(hwnd) ? 0 : s.items[(size_t)item].indent;
        // The indent of an owner-data row is known only to the parent, so a hit test in this
        // column sends LVN_GETDISPINFO.
        if (OwnerData(hwnd) && s.columns.size() > 0)
            indent = Fetch(hwnd, s, item, 0).indent;
        ItemParts p = PartsOf(hwnd, s, item, indent);
        // Checked from left to right. The margin and the indent belong to none of the parts and
        // count as the item only with full-row selection.
        if (pt.x >= p.state.left && pt.x < p.state.right)
            h->flags = LVHT_ONITEMSTATEICON;
        else if (pt.x >= p.icon.left && pt.x < p.icon.right)
            h->flags = LVHT_ONITEMICON;
        else if (pt.x >= p.label.left)
            h->flags = LVHT_ONITEMLABEL;
        else
            h->flags = full ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
    } else {
        // Outside subitem 0 a plain test hits the item only with full-row selection, while a
        // subitem test always does.
        h->flags = (sub || full) ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
    }
    // A subitem test reports row and subitem for any cell of a valid row, even where a plain test
    // finds nothing. OnButtonDown makes use of the difference.
    if (h->flags != LVHT_NOWHERE || sub) {
        h->iItem = item;
        h->iSubItem = sub ? subItem : 0;
    }
    if (sub && h->flags == LVHT_NOWHERE)
        h->flags = LVHT_ONITEMLABEL;
}

// ----- painting -----

void DrawCheckBox(HDC dc, const RECT& cell, UINT index)
{
    // A 13-pixel box in the middle of the state column. State image 1 is the empty box, and 2 or
    // more adds the tick.
    int size = 13;
    int x = cell.left + (cell.right - cell.left - size) / 2;
    int y = cell.top + (cell.bottom - cell.top - size) / 2;
    RECT box{x, y, x + size, y + size};
    ::FillRect(dc, &box, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ::FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    if (index >= 2) {
        HPEN pen = ::CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = ::SelectObject(dc, pen);
        // Three copies of the tick, each one pixel lower, make the stroke three pixels thick.
        for (int k = 0; k < 3; ++k) {
            ::MoveToEx(dc, x + 3, y + 5 + k, nullptr);
            ::LineTo(dc, x + 5, y + 7 + k);
            ::LineTo(dc, x + 10, y + 2 + k);
        }
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    }
}

UINT AlignOf(int fmt)
{
    switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
    }
}

// Paints one row in report view: first the parent's item notification, then the background, then
// the cells in display order, then the focus rectangle. Each cell's content comes from Fetch, so
// owner-data lists are asked here for visible rows and columns only.
void PaintRow(HWND hwnd, LvState& s, HDC dc, int item, const std::vector<ColumnSpan>& spans, const RECT& client,
              bool notifyItems, bool focused)
{
    int y = RowTop(hwnd, s, item);
    int h = RowHeight(s);
    UINT state = GetState(hwnd, s, item);
    // Without focus the selection stays hidden unless the style asks for it.
    bool selected = (state & LVIS_SELECTED) && (focused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS));
    COLORREF text = s.text;
    // With no text background set, the list's own colour is used, and the fill further down is
    // then skipped.
    COLORREF textBk = s.textBk == CLR_NONE ? s.bk : s.textBk;
    LRESULT itemResult = CDRF_DODEFAULT;
    NMLVCUSTOMDRAW cd{};
    if (notifyItems) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.hdc = dc;
        SetRect(&cd.nmcd.rc, 0, y, client.right, y + h);
        cd.nmcd.dwItemSpec = (DWORD_PTR)item;
        cd.nmcd.uItemState = ((state & LVIS_SELECTED) ? CDIS_SELECTED : 0u) | ((state & LVIS_FOCUSED) ? CDIS_FOCUS : 0u);
        cd.nmcd.lItemlParam = ItemParam(hwnd, s, item);
        cd.clrText = text;
        cd.clrTextBk = textBk;
        itemResult = SendNotify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
        // The parent can draw the row itself and leave the rest out.
        if (itemResult & CDRF_SKIPDEFAULT)
            return;
        // The parent may have changed the colours in the structure, so they are read back before
        // anything is drawn.
        text = cd.clrText;
        textBk = cd.clrTextBk;
    }
    bool full = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    // A selection shown without focus uses the button colours, so it looks different from an
    // active one.
    COLORREF hiBk = focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
    COLORREF hiText = focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
    // Paint has already filled the rows with s.bk, so only a different colour needs another fill.
    if (textBk != CLR_NONE && textBk != s.bk) {
        RECT row{0, y, std::max(TotalWidth(s), 0), y + h};
        HBRUSH b = ::CreateSolidBrush(textBk);
        ::FillRect(dc, &row, b);
        ::DeleteObject(b);
    }
    RECT focusRect{};
    for (auto& sp : spans) {
        // Columns of no width or beyond the right edge are skipped before Fetch, so the parent is
        // not asked about them.
        if (sp.right <= sp.left || sp.left >= client.right)
            continue;
        const LvColumn& col = s.columns[(size_t)sp.col];
        ShownItem shown = Fetch(hwnd, s, item, col.subItem);
        // Fetch may have run the parent's code; if the list is gone, s no longer exists.
        if (!StateOf(hwnd))
            return;
        RECT cell{sp.left, y, sp.right, y + h};
        RECT label = cell;
        if (col.subItem == 0) {
            ItemParts p = PartsOf(hwnd, s, item, shown.indent);
            // The state image bits hold a number counted from 1, where 0 means no image. Bits of
            // 0x2000 give 2, which is image 1 in the list.
            UINT stateIndex = STATEIMAGEMASKTOINDEX(shown.stateImage);
            if (p.state.right > p.state.left && stateIndex > 0) {
                if (s.stateImages)
                    ImageList_Draw(s.stateImages, (int)stateIndex - 1, dc, p.state.left,
                                   y + (h - (p.state.right - p.state.left)) / 2, ILD_TRANSPARENT);
                else
                    DrawCheckBox(dc, p.state, stateIndex);
            }
            // The icon is centred by its own height, since the row may be taller. It is blended
            // with the highlight only while the list has the focus.
            if (s.small && shown.image >= 0) {
                int cy = 0;
                int cx = SmallCx(s, &cy);
                (void)cx;
                ImageList_Draw(s.small, shown.image, dc, p.icon.left, y + (h - cy) / 2,
                               ILD_TRANSPARENT | (selected && focused ? ILD_BLEND50 : 0u));
            }
            label = p.label;
            // The label is cut at the column's edge.
            label.right = sp.right;
        }
        RECT textRect = label;
        InflateRect(&textRect, -2, 0);
        if (col.subItem == 0 || !full) {
            if (selected && col.subItem == 0) {
                RECT hi = label;
                // Without full-row selection the highlight covers only the text and 4 pixels more,
                // and not beyond the label.
                if (!full) {
                    SIZE ext{};
                    ::GetTextExtentPoint32(dc, shown.text.c_str(), (int)shown.text.size(), &ext);
                    hi.right = std::min(label.right, label.left + ext.cx + 4);
                }
                HBRUSH b = ::CreateSolidBrush(hiBk);
                ::FillRect(dc, &hi, b);
                ::DeleteObject(b);
                // Remembered so that the focus rectangle drawn after the loop frames the highlight
                // exactly.
                focusRect = hi;
            }
        } else if (selected) {
            HBRUSH b = ::CreateSolidBrush(hiBk);
            ::FillRect(dc, &cell, b);
            ::DeleteObject(b);
        }
        // With full-row selection the frame runs from the label to the end of the last column. A
        // left edge found in an earlier cell is kept.
        if (full && selected)
            focusRect = RECT{focusRect.left ? focusRect.left : label.left, y, std::max(TotalWidth(s), 0), y + h};
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, selected && (col.subItem == 0 || full) ? hiText : text);
        ::DrawText(dc, shown.text.c_str(), (int)shown.text.size(), &textRect,
                   AlignOf(col.fmt) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // The frame is drawn last, so that no cell paints over it.
    if (focused && (state & LVIS_FOCUSED)) {
        // An item that has the focus but no visible highlight left no rectangle in the loop, so
        // one is worked out here.
        if (focusRect.right <= focusRect.left) {
            ItemParts p = PartsOf(hwnd, s, item, 0);
            focusRect = full ? RECT{p.label.left, y, std::max(TotalWidth(s), 0), y + h} : p.label;
        }
        ::DrawFocusRect(dc, &focusRect);
    }
    // Sent only if the parent asked for it in its answer to the prepaint notification, with the
    // same structure and a new stage.
    if (itemResult & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        SendNotify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
}

// The icon view counterpart of PaintRow: icon on top, wrapped label below. It shares the rules for
// selection, colours and custom draw, but the highlight fits the measured text and not the whole
// cell.
void PaintIconItem(HWND hwnd, LvState& s, HDC dc, int item, bool focused, bool notify)
{
    UINT state = GetState(hwnd, s, item);
    bool selected = (state & LVIS_SELECTED) && (focused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS));
    IconParts p = IconPartsOf(hwnd, s, item);
    COLORREF text = s.text;
    NMLVCUSTOMDRAW cd{};
    LRESULT r = CDRF_DODEFAULT;
    if (notify) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.hdc = dc;
        cd.nmcd.rc = p.cell;
        cd.nmcd.dwItemSpec = (DWORD_PTR)item;
        cd.nmcd.uItemState = ((state & LVIS_SELECTED) ? CDIS_SELECTED : 0u) | ((state & LVIS_FOCUSED) ? CDIS_FOCUS : 0u);
        cd.nmcd.lItemlParam = ItemParam(hwnd, s, item);
        cd.clrText = text;
        cd.clrTextBk = s.bk;
        r = SendNotify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
        // Returns if the parent destroyed the list or drew the item itself.
        if (!StateOf(hwnd) || (r & CDRF_SKIPDEFAULT))
            return;
        text = cd.clrText;
    }
    ShownItem shown = Fetch(hwnd, s, item, 0);
    if (!StateOf(hwnd))
        return;
    if (s.normal && shown.image >= 0)
        ImageList_Draw(s.normal, shown.image, dc, p.icon.left, p.icon.top,
                       ILD_TRANSPARENT | (selected && focused ? ILD_BLEND50 : 0u));
    RECT label = p.label;
    // DT_CALCRECT only measures, storing the size of the wrapped text in this copy, so the label
    // keeps its full width for drawing.
    RECT need = label;
    ::DrawText(dc, shown.text.c_str(), (int)shown.text.size(), &need,
               DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_CALCRECT);
    int w = std::min(need.right - need.left, label.right - label.left);
    // Centres the box on the label with one pixel extra on each side. A label 71 wide with text 40
    // wide gives a box from left + 14 to left + 56. Its height is limited to the label's.
    RECT box{label.left + (label.right - label.left - w) / 2 - 1, label.top,
             label.left + (label.right - label.left + w) / 2 + 1,
             std::min(label.bottom, label.top + (need.bottom - need.top))};
    if (selected) {
        HBRUSH b = ::CreateSolidBrush(focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
        ::FillRect(dc, &box, b);
        ::DeleteObject(b);
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, selected ? (focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT)) : text);
    ::DrawText(dc, shown.text.c_str(), (int)shown.text.size(), &label,
               DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_END_ELLIPSIS);
    if (focused && (state & LVIS_FOCUSED))
        ::DrawFocusRect(dc, &box);
    if (r & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        SendNotify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
}

// Fills the background, sends the prepaint notification, draws the items under a clip, then grid
// lines, bar and postpaint. The parent's code can run at each item, so the state is compared and
// the count read again between them.
void Paint(HWND hwnd, LvState& s, HDC dc)
{
    RECT client{};
    ::GetClientRect(hwnd, &client);
    int hh = HeaderHeight(hwnd, s);
    HGDIOBJ oldFont = ::SelectObject(dc, s.font ? (HGDIOBJ)s.font : GetStockObject(DEFAULT_GUI_FONT));
    RECT area{0, hh, client.right, client.bottom};
    HBRUSH bk = ::CreateSolidBrush(s.bk);
    ::FillRect(dc, &area, bk);
    ::DeleteObject(bk);
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = area;
    LRESULT r = SendNotify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    LvState* live = StateOf(hwnd);
    // Either the list is gone or the parent has painted everything. The caller's font goes back
    // into the DC in both cases.
    if (live != &s || (r & CDRF_SKIPDEFAULT)) {
        ::SelectObject(dc, oldFont);
        return;
    }
    bool focused = ::GetFocus() == hwnd;
    if (IconMode(hwnd)) {
        int per = PerLine(hwnd, s);
        // Rounds up so that a partly visible last line is painted: (200 + 74) / 75 = 3 lines in
        // 200 pixels.
        int lines = (client.bottom + CellHeight(s) - 1) / CellHeight(s);
        int last = std::min(Count(hwnd, s), (s.top + lines) * per);
        bool barShown = BarShown(hwnd, s);
        int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, 0, 0, barShown ? client.right - kBar : client.right, client.bottom);
        for (int i = s.top * per; i < last; ++i) {
            PaintIconItem(hwnd, s, dc, i, focused, (r & CDRF_NOTIFYITEMDRAW) != 0);
            if (StateOf(hwnd) != &s)
                return;
            // The parent may have removed items during the notification, and a stale end would
            // lead to an index past the last one.
            last = std::min(last, Count(hwnd, s));
        }
        ::RestoreDC(dc, saved);
        if (barShown)
            PaintBar(hwnd, s, dc);
        ::SelectObject(dc, oldFont);
        return;
    }
    std::vector<ColumnSpan> spans = Spans(s);
    int h = RowHeight(s);
    // Rounded up like the icon view, and counted from the header's bottom.
    int page = (client.bottom - hh + h - 1) / h;
    int last = std::min(Count(hwnd, s), s.top + page);
    bool bar = BarShown(hwnd, s);
    int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, 0, hh, bar ? client.right - kBar : client.right, client.bottom);
    for (int i = s.top; i < last; ++i) {
        PaintRow(hwnd, s, dc, i, spans, client, (r & CDRF_NOTIFYITEMDRAW) != 0, focused);
        if (StateOf(hwnd) != &s)
            return;
        last = std::min(last, Count(hwnd, s));
    }
    // Drawn after the rows, because a row's fills would cover the lines.
    if (s.exStyle & LVS_EX_GRIDLINES) {
        HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
        HGDIOBJ old = ::SelectObject(dc, pen);
        int right = TotalWidth(s);
        // The last pixel line of each row, continued below the last item down to the window's
        // edge.
        for (int y = hh + h - 1; y < client.bottom; y += h) {
            ::MoveToEx(dc, 0, y, nullptr);
            ::LineTo(dc, std::max(right, client.right), y);
        }
        for (auto& sp : spans) {
            ::MoveToEx(dc, sp.right - 1, hh, nullptr);
            ::LineTo(dc, sp.right - 1, client.bottom);
        }
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    }
    ::RestoreDC(dc, saved);
    // Must follow RestoreDC, as the clip of the rows leaves out the bar's area.
    if (bar)
        PaintBar(hwnd, s, dc);
    if (r & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        SendNotify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
    ::SelectObject(dc, oldFont);
}

// ----- messages on items and columns -----

int InsertItem(HWND hwnd, LvState& s, const LVITEM* in)
{
    // Items of an owner-data list are not kept here, and an item is always inserted as subitem 0.
    if (!in || OwnerData(hwnd) || in->iSubItem != 0 || (int)s.items.size() >= kMaxItems)
        return -1;
    // An index past the end appends, so a caller can pass a very large number to add at the end.
    int index = std::clamp(in->iItem, 0, (int)s.items.size());
    LvItem it;
    if (in->mask & LVIF_TEXT) {
        if (in->pszText == LPSTR_TEXTCALLBACK)
            it.textCallback = true;
        else if (in->pszText)
            it.text = in->pszText;
    }
    if (in->mask & LVIF_IMAGE)
        it.image = in->iImage;
    if (in->mask & LVIF_PARAM)
        it.lParam = in->lParam;
    if (in->mask & LVIF_INDENT)
        it.indent = std::clamp(in->iIndent, 0, 64);
    // The focus bit is taken out here and handled through s.focus below.
    if (in->mask & LVIF_STATE)
        it.state = in->state & in->stateMask & ~LVIS_FOCUSED;
    // With check boxes on, an item that brings no state image starts as unchecked, which is image
    // 1.
    if ((s.exStyle & LVS_EX_CHECKBOXES) && !(it.state & LVIS_STATEIMAGEMASK))
        it.state |= INDEXTOSTATEIMAGEMASK(1);
    s.items.insert(s.items.begin() + index, std::move(it));
    // Focus and mark stay with their items: focus 3 becomes 4 after an insertion at 3. The value
    // -1 is less than any index and stays.
    if (s.focus >= index)
        ++s.focus;
    if (s.mark >= index)
        ++s.mark;
    // Comes after the shift above, which would otherwise move the new focus one too far.
    if ((in->mask & LVIF_STATE) && (in->stateMask & in->state & LVIS_FOCUSED))
        s.focus = index;
    InvalidateRows(hwnd, s);
    // The last use of the state here, since the parent's answer may change the list. The message
    // handler looks the state up again.
    NotifyListView(hwnd, LVN_INSERTITEM, index, 0, 0, 0, 0, s.items[(size_t)index].lParam);
    return index;
}

bool DeleteItem(HWND hwnd, int i)
{
    LvState* s = StateOf(hwnd);
    if (!s || !Valid(hwnd, *s, i))
        return false;
    if (OwnerData(hwnd)) {
        // Sent while the row still exists, so the parent can query it.
        NotifyListView(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, 0);
        if (!(s = StateOf(hwnd)) || !Valid(hwnd, *s, i))
            return false;
        // The selection is dropped from the deleted row to the end, as the ranges hold row numbers
        // and those rows move down by one.
        s->ownerSelected.Remove(i, s->ownerCount);
        --s->ownerCount;
    } else {
        // Sent before the item is erased, so the parent can still read it or release what its
        // lParam stands for.
        NotifyListView(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s->items[(size_t)i].lParam);
        if (!(s = StateOf(hwnd)) || !Valid(hwnd, *s, i))
            return false;
        s->items.erase(s->items.begin() + i);
    }
    // A focus on the deleted item is lost, and one behind it moves down with its item.
    if (s->focus == i)
        s->focus = -1;
    else if (s->focus > i)
        --s->focus;
    // The same for the mark: after deleting 2, mark 5 becomes 4, mark 2 becomes -1 and mark 1
    // stays.
    if (s->mark >= i)
        s->mark = s->mark == i ? -1 : s->mark - 1;
    // A shorter list may leave the top beyond the last page.
    s->top = std::clamp(s->top, 0, MaxTop(hwnd, *s));
    InvalidateRows(hwnd, *s);
    return true;
}

bool DeleteAll(HWND hwnd)
{
    LvState* s = StateOf(hwnd);
    if (!s)
        return false;
    if (Count(hwnd, *s) > 0) {
        // A nonzero answer means that the parent wants no notification for the single items.
        bool quiet = NotifyListView(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
        if (!(s = StateOf(hwnd)))
            return false;
        if (!quiet && !OwnerData(hwnd)) {
            // The items stay in place until all have been reported. The size is read on each pass
            // in case the parent removes some.
            for (size_t i = 0; i < s->items.size(); ++i) {
                NotifyListView(hwnd, LVN_DELETEITEM, (int)i, 0, 0, 0, 0, s->items[i].lParam);
                if (!(s = StateOf(hwnd)))
                    return false;
            }
        }
    }
    // Both modes are reset alike; columns, colours and image lists stay.
    s->items.clear();
    s->ownerCount = 0;
    s->ownerSelected.Clear();
    s->focus = -1;
    s->mark = -1;
    s->top = 0;
    InvalidateRows(hwnd, *s);
    return true;
}

// Gives empty text for a subitem that was never set. The number must not be negative.
std::string SubText(const LvItem& it, int sub)
{
    if (sub == 0)
        return it.text;
    return (size_t)sub <= it.sub.size() ? it.sub[(size_t)sub - 1] : std::string();
}

// Stores text in a kept list and sends no notification. Owner-data lists refuse, as their text
// belongs to the parent.
bool SetItemText(HWND hwnd, LvState& s, int i, int sub, LPCSTR text)
{
    if (OwnerData(hwnd) || !Valid(hwnd, s, i) || sub < 0 || sub > kMaxColumns)
        return false;
    LvItem& it = s.items[(size_t)i];
    if (sub == 0) {
        it.textCallback = text == LPSTR_TEXTCALLBACK;
        // A null pointer clears the text, and so does the callback marker, which must not be read
        // as a string.
        it.text = (text && !it.textCallback) ? text : "";
    } else {
        // Subitems in between become empty: setting subitem 3 on a new item makes three entries,
        // of which the first two are "".
        if (it.sub.size() < (size_t)sub)
            it.sub.resize((size_t)sub);
        // Only subitem 0 supports callback text, so the marker is stored as empty here.
        it.sub[(size_t)sub - 1] = (text && text != LPSTR_TEXTCALLBACK) ? text : "";
    }
    InvalidateItem(hwnd, s, i);
    return true;
}

bool SetItem(HWND hwnd, LvState& s, const LVITEM* in)
{
    if (!in || !Valid(hwnd, s, in->iItem))
        return false;
    int i = in->iItem;
    // Other subitems hold nothing but text, so a request without LVIF_TEXT fails.
    if (in->iSubItem != 0)
        return (in->mask & LVIF_TEXT) ? SetItemText(hwnd, s, i, in->iSubItem, in->pszText) : false;
    // For an owner-data list only the state part below has an effect.
    if (!OwnerData(hwnd)) {
        LvItem& it = s.items[(size_t)i];
        if (in->mask & LVIF_TEXT)
            SetItemText(hwnd, s, i, 0, in->pszText);
        if (in->mask & LVIF_IMAGE)
            it.image = in->iImage;
        if (in->mask & LVIF_PARAM)
            it.lParam = in->lParam;
        if (in->mask & LVIF_INDENT)
            it.indent = std::clamp(in->iIndent, 0, 64);
        InvalidateItem(hwnd, s, i);
    }
    // Comes last because SetState notifies the parent, which may change the items; the reference
    // above must not be used after that.
    if (in->mask & LVIF_STATE)
        return SetState(hwnd, i, in->state, in->stateMask);
    return true;
}

bool GetItem(HWND hwnd, LvState& s, LVITEM* out)
{
    if (!out || !Valid(hwnd, s, out->iItem) || out->iSubItem < 0)
        return false;
    int i = out->iItem;
    if (OwnerData(hwnd)) {
        // State is not among the parts asked for, as the control keeps selection and focus itself.
        UINT ask = out->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM);
        if (ask) {
            NMLVDISPINFO di{};
            // The copy carries the caller's buffer, so the parent can write the text straight into
            // it. Fields not asked for keep the caller's values.
            di.item = *out;
            di.item.mask = ask;
            SendNotify(hwnd, &di.hdr, LVN_GETDISPINFO);
            if (ask & LVIF_TEXT) {
                // The parent may point to its own string instead of filling the buffer, and the
                // text is then copied over, cut to the caller's size.
                if (di.item.pszText && di.item.pszText != out->pszText)
                    CopyText(AnswerText(di.item, nullptr, 0), out->pszText, out->cchTextMax);
            }
            out->iImage = di.item.iImage;
            out->iIndent = di.item.iIndent;
            out->lParam = di.item.lParam;
            if (!StateOf(hwnd))
                return false;
        }
    } else {
        const LvItem& it = s.items[(size_t)i];
        if (out->mask & LVIF_TEXT) {
            // Callback text is not stored, so it is fetched from the parent at the time of the
            // request.
            if (out->iSubItem == 0 && it.textCallback)
                CopyText(Fetch(hwnd, s, i, 0).text, out->pszText, out->cchTextMax);
            else
                CopyText(SubText(it, out->iSubItem), out->pszText, out->cchTextMax);
        }
        if (out->mask & LVIF_IMAGE)
            out->iImage = it.image;
        if (out->mask & LVIF_PARAM)
            out->lParam = it.lParam;
        if (out->mask & LVIF_INDENT)
            out->iIndent = it.indent;
    }
    // Only the bits asked for in stateMask are returned.
    if (out->mask & LVIF_STATE)
        out->state = GetState(hwnd, s, i) & out->stateMask;
    return true;
}

int InsertColumn(HWND hwnd, LvState& s, int index, const LVCOLUMN* c)
{
    (void)hwnd;
    // Without a header there is nowhere to keep the width, so a column cannot exist.
    if (!c || ColumnCount(s) >= kMaxColumns || !s.header)
        return -1;
    index = std::clamp(index, 0, ColumnCount(s));
    HDITEM h{};
    h.mask = HDI_FORMAT | HDI_WIDTH;
    h.fmt = HDF_STRING | ((c->mask & LVCF_FMT) ? (c->fmt & LVCFMT_JUSTIFYMASK) : HDF_LEFT);
    // A column given without a width gets 60 pixels.
    h.cxy = (c->mask & LVCF_WIDTH) ? std::max(0, c->cx) : 60;
    if ((c->mask & LVCF_TEXT) && c->pszText) {
        h.mask |= HDI_TEXT;
        h.pszText = c->pszText;
    }
    if (c->mask & LVCF_ORDER) {
        h.mask |= HDI_ORDER;
        h.iOrder = c->iOrder;
    }
    // The header goes first because it can refuse and because it decides the index. The column
    // record then goes in at that same index, which keeps the two in step.
    int got = (int)::SendMessage(s.header, HDM_INSERTITEM, (WPARAM)index, (LPARAM)&h);
    if (got < 0)
        return -1;
    LvColumn col;
    col.fmt = (c->mask & LVCF_FMT) ? c->fmt : LVCFMT_LEFT;
    // With no subitem given, a column shows the one with its own index.
    col.subItem = (c->mask & LVCF_SUBITEM) ? std::clamp(c->iSubItem, 0, kMaxColumns) : index;
    if (index == 0 && !(c->mask & LVCF_SUBITEM))
        col.subItem = 0;
    col.image = (c->mask & LVCF_IMAGE) ? c->iImage : -1;
    s.columns.insert(s.columns.begin() + got, col);
    return got;
}

// Measures with the font used for painting, so that the automatic widths fit what is drawn.
int TextWidth(HWND hwnd, const LvState& s, const std::string& text)
{
    HDC dc = ::GetDC(hwnd);
    HGDIOBJ old = ::SelectObject(dc, s.font ? (HGDIOBJ)s.font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE ext{};
    ::GetTextExtentPoint32(dc, text.c_str(), (int)text.size(), &ext);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    return ext.cx;
}

bool SetColumnWidth(HWND hwnd, LvState& s, int col, int width)
{
    if (col < 0 || col >= ColumnCount(s))
        return false;
    // The two negative codes ask for a measured width; anything else is taken as pixels.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        int w = 0;
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
            char buf[kTextBuffer] = {0};
            HDITEM h{};
            h.mask = HDI_TEXT;
            h.pszText = buf;
            h.cchTextMax = kTextBuffer;
            ::SendMessage(s.header, HDM_GETITEM, (WPARAM)col, (LPARAM)&h);
            w = TextWidth(hwnd, s, buf) + 12;
            // The last column by index is widened to the client's right edge if its title needs
            // less: starting at 150 in a client 400 wide it gets at least 250.
            if (col == ColumnCount(s) - 1) {
                RECT client{};
                ::GetClientRect(hwnd, &client);
                int left = 0;
                for (auto& sp : Spans(s))
                    if (sp.col == col)
                        left = sp.left;
                w = std::max(w, (int)client.right - left);
            }
        }
        // Only a kept list has texts to measure. The 6 pixels added leave room for the margins
        // beside the text.
        if (!OwnerData(hwnd)) {
            int sub = s.columns[(size_t)col].subItem;
            for (auto& it : s.items)
                w = std::max(w, TextWidth(hwnd, s, SubText(it, sub)) + 6);
            // Subitem 0 shares its column with the state image and the icon, so their widths and
            // the left margin are added.
            if (sub == 0)
                w += StateCx(s) + SmallCx(s) + 2;
        }
        width = w;
    }
    HDITEM h{};
    h.mask = HDI_WIDTH;
    h.cxy = std::max(0, width);
    ::SendMessage(s.header, HDM_SETITEM, (WPARAM)col, (LPARAM)&h);
    if (LvState* live = StateOf(hwnd))
        ::InvalidateRect(hwnd, nullptr, TRUE), (void)live;
    return true;
}

bool GetItemRect(HWND hwnd, LvState& s, int i, RECT* r, int sub)
{
    if (!r || !Valid(hwnd, s, i))
        return false;
    // The caller passes the part wanted in r->left, so it has to be read before the rectangle is
    // overwritten.
    int code = r->left;
    if (IconMode(hwnd)) {
        IconParts ip = IconPartsOf(hwnd, s, i);
        *r = code == LVIR_ICON ? ip.icon : code == LVIR_LABEL ? ip.label : ip.cell;
        return true;
    }
    int indent = OwnerData(hwnd) ? 0 : s.items[(size_t)i].indent;
    ItemParts p = PartsOf(hwnd, s, i, indent);
    // Looks for the column that shows this subitem, which need not be the column with that index.
    // The request fails if none does.
    if (sub > 0) {
        for (auto& sp : Spans(s))
            if (s.columns[(size_t)sp.col].subItem == sub) {
                SetRect(r, sp.left, p.bounds.top, sp.right, p.bounds.bottom);
                return true;
            }
        return false;
    }
    switch (code) {
    case LVIR_ICON: *r = p.icon; break;
    case LVIR_LABEL: *r = p.label; break;
    case LVIR_SELECTBOUNDS:
        *r = (s.exStyle & LVS_EX_FULLROWSELECT) ? p.bounds : RECT{p.state.left, p.bounds.top, p.label.right, p.bounds.bottom};
        break;
    default: *r = p.bounds; break;
    }
    return true;
}

// Tries up to n items, beginning after start. With 5 items, start 3 and LVFI_WRAP the order is 4,
// 0, 1, 2, 3; without wrapping the search stops after 4.
int FindInKept(const LvState& s, int start, const LVFINDINFO* f)
{
    int n = (int)s.items.size();
    if (n == 0)
        return -1;
    // A start of -1 begins at item 0, and one at or past the end begins at n, which is already the
    // wrapping point.
    int from = std::clamp(start + 1, 0, n);
    for (int k = 0; k < n; ++k) {
        int i = from + k;
        if (i >= n) {
            if (!(f->flags & LVFI_WRAP))
                return -1;
            i -= n;
        }
        const LvItem& it = s.items[(size_t)i];
        // A search by lParam takes precedence, and the string is then ignored.
        if (f->flags & LVFI_PARAM) {
            if (it.lParam == f->lParam)
                return i;
        } else if ((f->flags & (LVFI_STRING | LVFI_PARTIAL)) && f->psz) {
            size_t len = strlen(f->psz);
            // Both comparisons ignore case. A partial one looks at as many bytes as the search
            // string has, so "ab" finds "Abacus".
            if (f->flags & LVFI_PARTIAL) {
                if (_mbsnbicmp(it.text.c_str(), f->psz, len) == 0)
                    return i;
            } else if (lstrcmpi(it.text.c_str(), f->psz) == 0) {
                return i;
            }
        }
    }
    return -1;
}

// An owner-data list has no texts to search, so the parent does it through LVN_ODFINDITEM.
int FindItem(HWND hwnd, LvState& s, int start, const LVFINDINFO* f)
{
    if (!f)
        return -1;
    if (!OwnerData(hwnd))
        return FindInKept(s, start, f);
    NMLVFINDITEM nm{};
    // The caller names the item before the first candidate, while the notification carries the
    // first candidate itself.
    nm.iStart = start + 1;
    nm.lvfi = *f;
    int r = (int)SendNotify(hwnd, &nm.hdr, LVN_ODFINDITEM);
    LvState* live = StateOf(hwnd);
    // The parent's answer is checked against the count, since a wrong row would be used as an
    // index later.
    return live && Valid(hwnd, *live, r) ? r : -1;
}

// Focus and select item alone, shown.
void SelectOnly(HWND hwnd, int item)
{
    // The others are cleared first and the item itself is spared, so one already selected does not
    // lose and regain its selection.
    DeselectAllBut(hwnd, item);
    SetState(hwnd, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (LvState* s = StateOf(hwnd)) {
        // A plain selection sets the anchor for a later Shift selection.
        s->mark = item;
        EnsureVisible(hwnd, *s, item, false);
    }
}

// Collects characters typed in quick succession into a prefix and selects the next item that
// begins with it. A prefix at its length limit starts over like one that has timed out.
void TypeAhead(HWND hwnd, LvState& s, BYTE c)
{
    DWORD now = GetTickCount();
    // The unsigned difference stays correct when the tick counter wraps around.
    if (s.typeAhead.empty() || now - s.typeAheadTick > kTypeAheadMs || (int)s.typeAhead.size() >= kMaxTypeAhead)
        s.typeAhead.clear();
    s.typeAheadTick = now;
    s.typeAhead.push_back((char)c);
    if (IsDBCSLeadByte(c))
        return; // wait for the trail byte
    // A copy of its own, because the parent may be asked with a pointer to it and could change the
    // list meanwhile.
    std::string key = s.typeAhead;
    LVFINDINFO f{};
    f.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
    f.psz = key.c_str();
    // A first character looks from the next item, a longer prefix from the focused one.
    int start = s.focus < 0 ? -1 : (key.size() == 1 || (key.size() == 2 && IsDBCSLeadByte((BYTE)key[0])) ? s.focus : s.focus - 1);
    // The search begins one after start. With focus 4 a first character looks from 5, so repeating
    // a letter moves on, while a second one looks from 4, so an item that still matches stays
    // selected.
    int found = FindItem(hwnd, s, start, &f);
    if (found >= 0)
        SelectOnly(hwnd, found);
}

// The common path for moving by key and for a Shift click. Shift selects from the mark to the
// target, Control moves the focus alone, and otherwise the target becomes the only selected item.
// Targets outside the list are clamped, so callers can pass f - 1 or f + page.
void MoveFocus(HWND hwnd, LvState& s, int to, bool shift, bool control)
{
    int n = Count(hwnd, s);
    if (n == 0)
        return;
    to = std::clamp(to, 0, n - 1);
    if (shift && !(StyleOf(hwnd) & LVS_SINGLESEL)) {
        // With mark 3, going to 7 selects 3 to 7, and then going back to 5 selects 3 to 5. The
        // anchor stays put, and without a mark the target becomes the anchor.
        int anchor = s.mark >= 0 ? s.mark : to;
        SelectRange(hwnd, anchor, to);
        SetState(hwnd, to, LVIS_FOCUSED, LVIS_FOCUSED);
        if (LvState* live = StateOf(hwnd)) {
            live->mark = anchor;
            EnsureVisible(hwnd, *live, to, false);
        }
    } else if (control) {
        SetState(hwnd, to, LVIS_FOCUSED, LVIS_FOCUSED);
        if (LvState* live = StateOf(hwnd))
            EnsureVisible(hwnd, *live, to, false);
    } else {
        SelectOnly(hwnd, to);
    }
}

// Image 2 is checked and becomes 1; anything else, even no image yet, becomes 2. It goes through
// SetState, so the parent can refuse the change and gets a report.
void ToggleCheck(HWND hwnd, LvState& s, int item)
{
    UINT st = GetState(hwnd, s, item);
    UINT index = STATEIMAGEMASKTOINDEX(st);
    UINT next = index == 2 ? 1 : 2;
    SetState(hwnd, item, INDEXTOSTATEIMAGEMASK(next), LVIS_STATEIMAGEMASK);
}

// GetKeyState is negative while a key is held down.
UINT KeyFlags()
{
    UINT f = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        f |= 0x0004; // LVKF_SHIFT
    if (GetKeyState(VK_CONTROL) < 0)
        f |= 0x0002; // LVKF_CONTROL
    return f;
}

// Handles presses and double clicks. The order is focus, scroll bar, state icon, double click,
// then selection, and the click notification comes last so that the parent sees the new selection.
void OnButtonDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LvState* s = StateOf(hwnd);
    if (!s)
        return;
    if (::GetFocus() != hwnd)
        ::SetFocus(hwnd);
    // Taking the focus sends notifications, and the parent may have destroyed the list in
    // response.
    if (!(s = StateOf(hwnd)))
        return;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The bar lies over the rows, so it is tested before any item. A right press on it does
    // nothing.
    if (BarShown(hwnd, *s)) {
        BarParts b = BarOf(hwnd, *s);
        if (PtInRect(&b.bar, pt)) {
            if (message != WM_RBUTTONDOWN)
                BarPress(hwnd, *s, pt);
            return;
        }
    }
    LVHITTESTINFO ht{};
    ht.pt = pt;
    // The subitem test gives the cell for the notification, even where no item is hit.
    HitTest(hwnd, *s, &ht, true);
    bool right = message == WM_RBUTTONDOWN;
    bool dbl = message == WM_LBUTTONDBLCLK;
    bool onState = ht.iItem >= 0 && ht.flags == LVHT_ONITEMSTATEICON && StateCx(*s) > 0;
    // A click on the check box leaves selection and focus as they are.
    if (onState && !right) {
        // A kept list toggles its check box; an owner-data list leaves it to the parent.
        if (!OwnerData(hwnd) && (s->exStyle & LVS_EX_CHECKBOXES))
            ToggleCheck(hwnd, *s, ht.iItem);
        NotifyActivate(hwnd, dbl ? NM_DBLCLK : NM_CLICK, ht.iItem, ht.iSubItem, pt, KeyFlags());
        return;
    }
    bool onItem = ht.iItem >= 0 && (ht.iSubItem == 0 ? ht.flags != LVHT_NOWHERE
                                                      : (s->exStyle & LVS_EX_FULLROWSELECT) != 0);
    // In subitem 0 the test above also reports the row for empty space. The plain test decides
    // whether the press really hit the item.
    if (ht.iItem >= 0 && ht.iSubItem == 0) {
        LVHITTESTINFO plain{};
        plain.pt = pt;
        HitTest(hwnd, *s, &plain, false);
        onItem = plain.iItem >= 0;
    }
    int item = onItem ? ht.iItem : -1;
    bool shift = (wParam & MK_SHIFT) != 0, control = (wParam & MK_CONTROL) != 0;
    // The press before a double click has already set the selection, so only notifications follow.
    // The activation needs an item under the mouse and a list that still exists.
    if (dbl) {
        NotifyActivate(hwnd, NM_DBLCLK, item, ht.iSubItem, pt, KeyFlags());
        if (item >= 0 && StateOf(hwnd))
            NotifyActivate(hwnd, LVN_ITEMACTIVATE, item, ht.iSubItem, pt, KeyFlags());
        return;
    }
    if (item < 0) {
        // A press on empty space clears the selection, except with Control or the right button.
        if (!control && !right)
            DeselectAllBut(hwnd, -1);
    } else if (right) {
        // A right press on a selected item keeps the whole selection, so a menu can apply to all
        // of it, and only moves the focus there.
        if (!(GetState(hwnd, *s, item) & LVIS_SELECTED))
            SelectOnly(hwnd, item);
        else
            SetState(hwnd, item, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (control && !(StyleOf(hwnd) & LVS_SINGLESEL)) {
        UINT st = GetState(hwnd, *s, item);
        // Both bits are in the mask, so leaving LVIS_SELECTED out of the state deselects an item
        // that was selected. The focus moves to it either way.
        SetState(hwnd, item, (st & LVIS_SELECTED) ? LVIS_FOCUSED : (LVIS_SELECTED | LVIS_FOCUSED),
                 LVIS_SELECTED | LVIS_FOCUSED);
        if (LvState* live = StateOf(hwnd))
            live->mark = item;
    } else if (shift) {
        MoveFocus(hwnd, *s, item, true, false);
    } else {
        SelectOnly(hwnd, item);
    }
    if (StateOf(hwnd))
        NotifyActivate(hwnd, right ? NM_RCLICK : NM_CLICK, item, item >= 0 ? ht.iSubItem : 0, pt, KeyFlags());
}

// Reports the key to the parent first and then acts on it. Returns true when the key is dealt
// with, so that the default procedure does not see it.
bool OnKeyDown(HWND hwnd, LvState& s, WPARAM vk)
{
    NMLVKEYDOWN kd{};
    kd.wVKey = (WORD)vk;
    SendNotify(hwnd, &kd.hdr, LVN_KEYDOWN);
    LvState* live = StateOf(hwnd);
    // If the list is gone, the key still counts as handled, since nothing is left to pass it to.
    if (live != &s)
        return true;
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    int page = std::max(1, PerPage(hwnd, s));
    int f = s.focus;
    // Arrow keys move in two directions in icon view; the paging keys, Home, End and the rest fall
    // through to the common switch.
    if (IconMode(hwnd)) {
        int per = PerLine(hwnd, s);
        switch (vk) {
        case VK_LEFT: MoveFocus(hwnd, s, f < 0 ? 0 : f - 1, shift, control); return true;
        case VK_RIGHT: MoveFocus(hwnd, s, f < 0 ? 0 : f + 1, shift, control); return true;
        // On the first line Up keeps the item, as moving a line back would run out of the list.
        // Down does the same where no item lies directly below.
        case VK_UP: MoveFocus(hwnd, s, f < 0 ? 0 : (f >= per ? f - per : f), shift, control); return true;
        case VK_DOWN:
            MoveFocus(hwnd, s, f < 0 ? 0 : (f + per < Count(hwnd, s) ? f + per : f), shift, control);
            return true;
        default: break;
        }
    }
    switch (vk) {
    case VK_UP: MoveFocus(hwnd, s, f < 0 ? 0 : f - 1, shift, control); return true;
    case VK_DOWN: MoveFocus(hwnd, s, f < 0 ? 0 : f + 1, shift, control); return true;
    // The first press goes to the top row shown, the next a page further less one row. In report
    // view with page 10, top 20 and focus 25 that is 20, then 11.
    case VK_PRIOR: MoveFocus(hwnd, s, f < 0 ? 0 : (f == s.top ? f - page + 1 : s.top), shift, control); return true;
    case VK_NEXT: {
        // The mirror image for Page Down: with the same numbers 29 comes first, then 38.
        int bottom = s.top + page - 1;
        MoveFocus(hwnd, s, f < 0 ? 0 : (f == bottom ? f + page - 1 : bottom), shift, control);
        return true;
    }
    case VK_HOME: MoveFocus(hwnd, s, 0, shift, control); return true;
    case VK_END: MoveFocus(hwnd, s, Count(hwnd, s) - 1, shift, control); return true;
    // With check boxes on a kept list the space bar toggles the box; otherwise it needs Control
    // and toggles the selection of the focused item.
    case VK_SPACE:
        if (f >= 0 && !OwnerData(hwnd) && (s.exStyle & LVS_EX_CHECKBOXES))
            ToggleCheck(hwnd, s, f);
        else if (f >= 0 && control)
            SetState(hwnd, f, (GetState(hwnd, s, f) & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        return true;
    case VK_RETURN:
        if (f >= 0)
            NotifyActivate(hwnd, LVN_ITEMACTIVATE, f, 0, POINT{0, 0}, KeyFlags());
        return true;
    default: return false;
    }
}

void Scroll(HWND hwnd, LvState& s, WPARAM wParam)
{
    int page = std::max(1, LinesPerPage(hwnd, s));
    switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollTo(hwnd, s, s.top - 1); break;
    case SB_LINEDOWN: ScrollTo(hwnd, s, s.top + 1); break;
    case SB_PAGEUP: ScrollTo(hwnd, s, s.top - page); break;
    case SB_PAGEDOWN: ScrollTo(hwnd, s, s.top + page); break;
    case SB_TOP: ScrollTo(hwnd, s, 0); break;
    case SB_BOTTOM: ScrollTo(hwnd, s, MaxTop(hwnd, s)); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // 16-bit positions: lists longer than that map the range onto the rows.
        int pos = HIWORD(wParam);
        int max = MaxTop(hwnd, s);
        // A position of 32768 with a maximum of 200000 becomes row 100001. Shorter ranges use the
        // position as the row itself, and ScrollTo limits it.
        ScrollTo(hwnd, s, max > 0xFFFF ? (int)((int64_t)pos * max / 0xFFFF) : pos);
        break;
    }
    default: break;
    }
}

void ForwardHeaderNotify(HWND hwnd, LvState& s, NMHDR* hdr, LRESULT* result)
{
    // The click is translated to LVN_COLUMNCLICK with the column index in iSubItem and item -1.
    if (hdr->code == HDN_ITEMCLICK) {
        auto* nm = reinterpret_cast<NMHEADER*>(hdr);
        int col = nm->iItem;
        int sub = col >= 0 && col < ColumnCount(s) ? col : col;
        NotifyListView(hwnd, LVN_COLUMNCLICK, -1, sub, 0, 0, 0, 0);
    } else if (hdr->code == HDN_ITEMCHANGED || hdr->code == HDN_TRACK || hdr->code == HDN_ENDTRACK) {
        ::InvalidateRect(hwnd, nullptr, TRUE);
    }
    // The column click may have led the parent to destroy the list.
    if (!StateOf(hwnd))
        return;
    // The parent sees the header's notifications too (their sender stays the header).
    HWND parent = ::GetParent(hwnd);
    // The parent's answer goes back to the header, except for the click, where the result stays 0.
    if (parent && hdr->code != HDN_ITEMCLICK)
        *result = ::SendMessage(parent, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr);
    else if (parent)
        ::SendMessage(parent, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr);
}

// ----- label editing -----

void EndLabelEdit(HWND hwnd, bool cancel);

LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND list = ::GetParent(edit);
    LvState* s = StateOf(list);
    // Active only while this control is the list's current edit. Once EndLabelEdit has cleared the
    // field, further messages take the default path and cannot end the edit twice.
    WNDPROC base = s && s->edit == edit ? s->editProc : nullptr;
    if (!base)
        return DefWindowProc(edit, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        // In a dialog Enter and Escape would otherwise go to the default and cancel buttons.
        return DLGC_WANTALLKEYS | CallWindowProc(base, edit, message, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            // Enter keeps the text and Escape gives it up. The edit window is destroyed by this
            // call, so nothing more is sent to it.
            EndLabelEdit(list, wParam == VK_ESCAPE);
            return 0;
        }
        break;
    case WM_CHAR:
        // Swallows the character message of the two keys that end the edit.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return 0;
        break;
    case WM_KILLFOCUS: {
        // The edit control must handle the loss of focus first, since ending the edit destroys it.
        // Losing the focus counts as accepting the text.
        LRESULT r = CallWindowProc(base, edit, message, wParam, lParam);
        EndLabelEdit(list, false);
        return r;
    }
    default: break;
    }
    return CallWindowProc(base, edit, message, wParam, lParam);
}

HWND BeginLabelEdit(HWND hwnd, int item)
{
    LvState* s = StateOf(hwnd);
    if (!s)
        return nullptr;
    // An edit in progress is ended and accepted first. That notifies the parent, hence the new
    // lookup and check below.
    if (s->edit)
        EndLabelEdit(hwnd, false);
    if (!(s = StateOf(hwnd)) || !Valid(hwnd, *s, item))
        return nullptr;
    ShownItem shown = Fetch(hwnd, *s, item, 0);
    NMLVDISPINFO di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = item;
    di.item.pszText = shown.text.data();
    di.item.cchTextMax = (int)shown.text.size() + 1;
    di.item.lParam = ItemParam(hwnd, *s, item);
    // A nonzero answer forbids editing. Even after consent the list and the item must still be
    // there.
    if (SendNotify(hwnd, &di.hdr, LVN_BEGINLABELEDIT) || !(s = StateOf(hwnd)) || !Valid(hwnd, *s, item))
        return nullptr;
    // Scrolls before the label is measured, because its rectangle depends on the top row.
    EnsureVisible(hwnd, *s, item, false);
    ItemParts p = PartsOf(hwnd, *s, item, shown.indent);
    RECT r = p.label;
    HWND edit = ::CreateWindowEx(0, "Edit", shown.text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                 r.left, r.top - 1, std::max<LONG>(40, r.right - r.left), r.bottom - r.top + 2, hwnd,
                                 nullptr, nullptr, nullptr);
    if (!edit || !(s = StateOf(hwnd)))
        return nullptr;
    ::SendMessage(edit, WM_SETFONT, (WPARAM)s->font, 0);
    // LabelEditProc compares its window with this field, so it must be set before that procedure
    // takes over.
    s->edit = edit;
    s->editItem = item;
    s->editProc = (WNDPROC)::SetWindowLongPtr(edit, GWLP_WNDPROC, (LONG_PTR)LabelEditProc);
    ::SendMessage(edit, EM_SETSEL, 0, -1);
    ::SetFocus(edit);
    return edit;
}

// Ends the edit: LVN_ENDLABELEDIT with the text (null when cancelled); a
// kept list takes the text when the parent answers TRUE.
void EndLabelEdit(HWND hwnd, bool cancel)
{
    LvState* s = StateOf(hwnd);
    if (!s || !s->edit)
        return;
    // Window and item are copied and the fields cleared before anything else. Destroying the edit
    // makes it lose the focus, which calls this function again, and that call must find no edit.
    HWND edit = s->edit;
    int item = s->editItem;
    s->edit = nullptr;
    s->editItem = -1;
    int n = std::clamp(::GetWindowTextLength(edit), 0, 4096);
    std::string text((size_t)n + 1, '\0');
    ::GetWindowText(edit, text.data(), n + 1);
    // Cuts the string at its terminator, since it was sized for the longest possible result.
    text.resize(strnlen(text.c_str(), (size_t)n + 1));
    // The edit gets its own procedure back before it is destroyed, so its last messages do not
    // reach LabelEditProc.
    if (s->editProc)
        ::SetWindowLongPtr(edit, GWLP_WNDPROC, (LONG_PTR)s->editProc);
    s->editProc = nullptr;
    // Asked before the window is destroyed, because afterwards the focus is elsewhere.
    bool hadFocus = ::GetFocus() == edit;
    ::DestroyWindow(edit);
    if (!(s = StateOf(hwnd)) || !Valid(hwnd, *s, item))
        return;
    NMLVDISPINFO di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = item;
    di.item.pszText = cancel ? nullptr : text.data();
    di.item.cchTextMax = cancel ? 0 : (int)text.size() + 1;
    di.item.lParam = ItemParam(hwnd, *s, item);
    LRESULT accepted = SendNotify(hwnd, &di.hdr, LVN_ENDLABELEDIT);
    if (!(s = StateOf(hwnd)))
        return;
    // The text is stored only if the parent agrees. An owner-data list leaves storing to the
    // parent, which has received the text in the notification.
    if (!cancel && accepted && !OwnerData(hwnd) && Valid(hwnd, *s, item))
        SetItemText(hwnd, *s, item, 0, text.c_str());
    // The list takes the focus back only if the edit still had it, so a click on another control
    // is not undone.
    if (hadFocus)
        ::SetFocus(hwnd);
}

// Creates the state on the first message that needs it and routes everything else to the functions
// above. Messages before WM_NCCREATE or after WM_NCDESTROY find no state and go to the default
// procedure.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LvState* s = StateOf(hwnd);
    if (message == WM_NCCREATE && !s) {
        auto state = std::make_unique<LvState>();
        state->bk = GetSysColor(COLOR_WINDOW);
        state->text = GetSysColor(COLOR_WINDOWTEXT);
        States()[hwnd] = std::move(state);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    if (!s)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        UpdateTextHeight(*s);
        DWORD style = StyleOf(hwnd);
        DWORD hs = WS_CHILD | HDS_HORZ | ((style & LVS_NOSORTHEADER) ? 0u : HDS_BUTTONS);
        HWND header = ::CreateWindowEx(0, WC_HEADER, "", hs, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        // Creating a child window can run other code, so the state is looked up again before the
        // handle is stored.
        if (!(s = StateOf(hwnd)))
            return -1;
        s->header = header;
        Layout(hwnd, *s);
        return 0;
    }
    case WM_NCDESTROY:
        // From here StateOf returns null, which is what the checks after notifications look for.
        States().erase(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_DESTROY:
        // Takes LabelEditProc off the edit while the list's state still exists. The child is
        // destroyed after this message and then uses its own procedure.
        if (s->edit && s->editProc) {
            ::SetWindowLongPtr(s->edit, GWLP_WNDPROC, (LONG_PTR)s->editProc);
            s->edit = nullptr;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SIZE:
        Layout(hwnd, *s);
        // A larger window shows more lines, which lowers the highest top allowed.
        s->top = std::clamp(s->top, 0, MaxTop(hwnd, *s));
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        s->font = (HFONT)wParam;
        // The row height depends on the font, and the header may change height too, so the layout
        // follows once both have it.
        UpdateTextHeight(*s);
        if (s->header)
            ::SendMessage(s->header, WM_SETFONT, wParam, lParam);
        if ((s = StateOf(hwnd))) {
            Layout(hwnd, *s);
            ::InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return (LRESULT)s->font;
    case WM_GETDLGCODE:
        // Makes a dialog pass arrow keys and characters on to the list instead of using them for
        // navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        // Claims the background as erased: Paint fills it anyway, and doing it twice would
        // flicker.
        return 1;
    case WM_PAINT:
        return PaintIntoGivenDc(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *s, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // The selection looks different with and without focus, so the rows are repainted.
        InvalidateRows(hwnd, *s);
        NMHDR hdr{};
        SendNotify(hwnd, &hdr, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        OnButtonDown(hwnd, message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        // A drag counts only while the list still holds the capture.
        if (s->thumbDrag >= 0 && ::GetCapture() == hwnd)
            BarDrag(hwnd, *s, GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (s->thumbDrag >= 0) {
            s->thumbDrag = -1;
            ::ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture in any way ends the drag.
        s->thumbDrag = -1;
        return 0;
    case WM_KEYDOWN:
        if (!OnKeyDown(hwnd, *s, wParam))
            return DefWindowProc(hwnd, message, wParam, lParam);
        return 0;
    case WM_CHAR: {
        BYTE c = (BYTE)wParam;
        // A space counts only inside a prefix already begun, as in "new file". On its own it
        // belongs to the key handler, which toggles the item.
        if (c > 0x20 || (c == 0x20 && !s->typeAhead.empty()))
            TypeAhead(hwnd, *s, c);
        return 0;
    }
    case WM_VSCROLL:
        Scroll(hwnd, *s, wParam);
        return 0;
    case WM_MOUSEWHEEL: {
        // Adds up small movements: three of 50 make 150, which is one notch of 120 with 30 left
        // over. The division rounds towards zero, so it works the same in both directions.
        s->wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
        int notches = s->wheelRest / WHEEL_DELTA;
        s->wheelRest -= notches * WHEEL_DELTA;
        ScrollTo(hwnd, *s, s->top - notches * 3);
        return 0;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only the list's own header is handled here.
        if (!hdr || hdr->hwndFrom != s->header)
            return 0;
        LRESULT result = 0;
        ForwardHeaderNotify(hwnd, *s, hdr, &result);
        return result;
    }
    case LVM_GETBKCOLOR: return (LRESULT)s->bk;
    case LVM_SETBKCOLOR:
        // The background must be a real colour because a brush is made from it, so CLR_NONE falls
        // back to the window colour.
        s->bk = (COLORREF)lParam == CLR_NONE ? GetSysColor(COLOR_WINDOW) : (COLORREF)lParam;
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTEXTCOLOR: return (LRESULT)s->text;
    case LVM_SETTEXTCOLOR: s->text = (COLORREF)lParam; InvalidateRows(hwnd, *s); return TRUE;
    case LVM_GETTEXTBKCOLOR: return (LRESULT)s->textBk;
    case LVM_SETTEXTBKCOLOR: s->textBk = (COLORREF)lParam; InvalidateRows(hwnd, *s); return TRUE;
    case LVM_GETIMAGELIST:
        return (LRESULT)(wParam == LVSIL_NORMAL ? s->normal : wParam == LVSIL_SMALL ? s->small
                                                          : wParam == LVSIL_STATE   ? s->stateImages
                                                                                    : nullptr);
    case LVM_SETIMAGELIST: {
        HIMAGELIST* slot = wParam == LVSIL_NORMAL ? &s->normal : wParam == LVSIL_SMALL ? &s->small
                                                             : wParam == LVSIL_STATE   ? &s->stateImages
                                                                                       : nullptr;
        if (!slot)
            return 0;
        HIMAGELIST old = *slot;
        *slot = (HIMAGELIST)lParam;
        // A different icon size changes the row height and so the number of lines per page.
        s->top = std::clamp(s->top, 0, MaxTop(hwnd, *s));
        ::InvalidateRect(hwnd, nullptr, TRUE);
        // The previous list goes back to the caller, who still owns it.
        return (LRESULT)old;
    }
    case LVM_GETITEMCOUNT: return Count(hwnd, *s);
    case LVM_SETITEMCOUNT: {
        if (!OwnerData(hwnd))
            return TRUE; // a kept list only reserves
        int n = std::clamp((int)(INT_PTR)wParam, 0, kMaxOwnerCount);
        s->ownerCount = n;
        // Selection, focus and mark must not point past the new end.
        s->ownerSelected.Remove(n, INT_MAX);
        if (s->focus >= n)
            s->focus = -1;
        if (s->mark >= n)
            s->mark = -1;
        if (!(lParam & LVSICF_NOSCROLL))
            s->top = std::clamp(s->top, 0, MaxTop(hwnd, *s));
        // The new count may show or hide the scroll bar, which changes the header's width.
        Layout(hwnd, *s);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEM: return GetItem(hwnd, *s, reinterpret_cast<LVITEM*>(lParam));
    case LVM_SETITEM: return SetItem(hwnd, *s, reinterpret_cast<const LVITEM*>(lParam));
    case LVM_INSERTITEM:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS: {
        LRESULT r = message == LVM_INSERTITEM ? InsertItem(hwnd, *s, reinterpret_cast<const LVITEM*>(lParam))
                    : message == LVM_DELETEITEM ? DeleteItem(hwnd, (int)(INT_PTR)wParam)
                                                : DeleteAll(hwnd);
        // The parent was notified in between, so the list may no longer exist. If it does, the
        // changed count may need the bar and so a new layout.
        if ((s = StateOf(hwnd))) {
            Layout(hwnd, *s);
            ::InvalidateRect(hwnd, nullptr, TRUE);
        }
        return r;
    }
    case LVM_GETNEXTITEM: return NextItem(hwnd, *s, (int)(INT_PTR)wParam, (UINT)LOWORD(lParam));
    case LVM_FINDITEM: return FindItem(hwnd, *s, (int)(INT_PTR)wParam, reinterpret_cast<const LVFINDINFO*>(lParam));
    case LVM_GETITEMRECT: return GetItemRect(hwnd, *s, (int)(INT_PTR)wParam, reinterpret_cast<RECT*>(lParam), 0);
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        // The subitem arrives in the top field of the same rectangle that takes the result, so it
        // is read first.
        int sub = r->top;
        return GetItemRect(hwnd, *s, (int)(INT_PTR)wParam, r, sub);
    }
    case LVM_GETSTRINGWIDTH: return lParam ? TextWidth(hwnd, *s, reinterpret_cast<LPCSTR>(lParam)) : 0;
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* h = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!h)
            return -1;
        HitTest(hwnd, *s, h, message == LVM_SUBITEMHITTEST);
        return h->iItem;
    }
    case LVM_ENSUREVISIBLE: return EnsureVisible(hwnd, *s, (int)(INT_PTR)wParam, lParam != 0);
    case LVM_SCROLL:
        // The distance comes in pixels and is turned into whole rows: 40 with a row height of 17
        // scrolls by 2.
        ScrollTo(hwnd, *s, s->top + (int)lParam / RowHeight(*s));
        return TRUE;
    case LVM_REDRAWITEMS: {
        int a = (int)(INT_PTR)wParam, b = (int)lParam;
        int page = PerPage(hwnd, *s) + 1;
        // Limited to the rows on show, the partly visible one included, so a request for the whole
        // of a very long list stays cheap.
        for (int i = std::max(a, s->top); i <= b && i < s->top + page; ++i)
            InvalidateItem(hwnd, *s, i);
        return TRUE;
    }
    case LVM_UPDATE:
        InvalidateItem(hwnd, *s, (int)(INT_PTR)wParam);
        ::UpdateWindow(hwnd);
        return TRUE;
    case LVM_GETCOLUMN: {
        auto* c = reinterpret_cast<LVCOLUMN*>(lParam);
        int col = (int)(INT_PTR)wParam;
        if (!c || col < 0 || col >= ColumnCount(*s))
            return FALSE;
        // Width, order and title come from the header, and format, subitem and image from the
        // column record.
        HDITEM h{};
        h.mask = HDI_WIDTH | HDI_ORDER | ((c->mask & LVCF_TEXT) ? HDI_TEXT : 0u);
        h.pszText = c->pszText;
        h.cchTextMax = c->cchTextMax;
        ::SendMessage(s->header, HDM_GETITEM, (WPARAM)col, (LPARAM)&h);
        if (c->mask & LVCF_WIDTH)
            c->cx = h.cxy;
        if (c->mask & LVCF_FMT)
            c->fmt = s->columns[(size_t)col].fmt;
        if (c->mask & LVCF_SUBITEM)
            c->iSubItem = s->columns[(size_t)col].subItem;
        if (c->mask & LVCF_IMAGE)
            c->iImage = s->columns[(size_t)col].image;
        if (c->mask & LVCF_ORDER)
            c->iOrder = h.iOrder;
        return TRUE;
    }
    case LVM_SETCOLUMN: {
        auto* c = reinterpret_cast<const LVCOLUMN*>(lParam);
        int col = (int)(INT_PTR)wParam;
        if (!c || col < 0 || col >= ColumnCount(*s))
            return FALSE;
        HDITEM h{};
        if (c->mask & LVCF_WIDTH) {
            h.mask |= HDI_WIDTH;
            h.cxy = c->cx;
        }
        if ((c->mask & LVCF_TEXT) && c->pszText) {
            h.mask |= HDI_TEXT;
            h.pszText = c->pszText;
        }
        if (c->mask & LVCF_FMT) {
            // The format is kept in both places: the record aligns the cells and the header aligns
            // the title.
            s->columns[(size_t)col].fmt = c->fmt;
            h.mask |= HDI_FORMAT;
            h.fmt = HDF_STRING | (c->fmt & LVCFMT_JUSTIFYMASK);
        }
        if (c->mask & LVCF_SUBITEM)
            s->columns[(size_t)col].subItem = std::clamp(c->iSubItem, 0, kMaxColumns);
        if (h.mask)
            ::SendMessage(s->header, HDM_SETITEM, (WPARAM)col, (LPARAM)&h);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_INSERTCOLUMN: {
        int r = InsertColumn(hwnd, *s, (int)(INT_PTR)wParam, reinterpret_cast<const LVCOLUMN*>(lParam));
        if (r >= 0)
            ::InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case LVM_DELETECOLUMN: {
        int col = (int)(INT_PTR)wParam;
        if (col < 0 || col >= ColumnCount(*s))
            return FALSE;
        ::SendMessage(s->header, HDM_DELETEITEM, (WPARAM)col, 0);
        // Deleting in the header can send notifications, so state and index are checked before the
        // matching record is erased.
        if (!(s = StateOf(hwnd)) || col >= ColumnCount(*s))
            return FALSE;
        s->columns.erase(s->columns.begin() + col);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int col = (int)(INT_PTR)wParam;
        return col >= 0 && col < ColumnCount(*s) ? ColumnWidth(*s, col) : 0;
    }
    // The width arrives as 16 bits. The cast to short restores the sign, without which the
    // negative automatic codes would look like large widths.
    case LVM_SETCOLUMNWIDTH: return SetColumnWidth(hwnd, *s, (int)(INT_PTR)wParam, (int)(short)LOWORD(lParam));
    case LVM_GETHEADER: return (LRESULT)s->header;
    case LVM_GETTOPINDEX: return s->top;
    case LVM_GETCOUNTPERPAGE: return PerPage(hwnd, *s);
    case LVM_SETITEMSTATE: {
        auto* it = reinterpret_cast<const LVITEM*>(lParam);
        if (!it)
            return FALSE;
        int i = (int)(INT_PTR)wParam;
        if (i == -1)
            return SetStateAll(hwnd, it->state, it->stateMask);
        return SetState(hwnd, i, it->state, it->stateMask);
    }
    case LVM_GETITEMSTATE: return GetState(hwnd, *s, (int)(INT_PTR)wParam) & (UINT)lParam;
    case LVM_GETITEMTEXT: {
        auto* it = reinterpret_cast<LVITEM*>(lParam);
        if (!it || !it->pszText || it->cchTextMax <= 0)
            return 0;
        // Works on a copy, so the caller's mask and item number stay as they are. Both share the
        // buffer, which is where the text ends up.
        LVITEM q = *it;
        q.mask = LVIF_TEXT;
        q.iItem = (int)(INT_PTR)wParam;
        // Leaves an empty string behind if the query fails.
        it->pszText[0] = 0;
        if (!GetItem(hwnd, *s, &q))
            return 0;
        return (LRESULT)strnlen(it->pszText, (size_t)it->cchTextMax);
    }
    case LVM_SETITEMTEXT: {
        auto* it = reinterpret_cast<const LVITEM*>(lParam);
        return it && SetItemText(hwnd, *s, (int)(INT_PTR)wParam, it->iSubItem, it->pszText);
    }
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (OwnerData(hwnd) || !compare)
            return FALSE;
        // The focused item gets a new index, so it is remembered by its lParam and looked up after
        // sorting.
        LPARAM focusParam = s->focus >= 0 ? s->items[(size_t)s->focus].lParam : 0;
        bool hadFocus = s->focus >= 0;
        std::vector<LvItem> items = s->items; // the callback may send messages to the list
        // Selection and check marks are part of the items and move with them. The stable sort
        // keeps items that compare equal in their former order.
        std::stable_sort(items.begin(), items.end(), [&](const LvItem& a, const LvItem& b) {
            return compare(a.lParam, b.lParam, (LPARAM)wParam) < 0;
        });
        if (!(s = StateOf(hwnd)))
            return FALSE;
        s->items = std::move(items);
        if (hadFocus)
            for (size_t i = 0; i < s->items.size(); ++i)
                if (s->items[i].lParam == focusParam)
                    s->focus = (int)i;
        InvalidateRows(hwnd, *s);
        return TRUE;
    }
    case LVM_GETSELECTEDCOUNT: return (LRESULT)SelectedCount(hwnd, *s);
    case LVM_SETICONSPACING: {
        LONG old = s->iconSpacing;
        // An lParam of -1 only asks for the current spacing.
        if (lParam != -1)
            s->iconSpacing = (LONG)lParam;
        return old;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = s->exStyle;
        // A mask of 0 means that all bits are set. Otherwise only masked bits change: old 0x20
        // with mask and value 0x4 gives 0x24.
        DWORD mask = wParam ? (DWORD)wParam : 0xFFFFFFFFu;
        s->exStyle = (old & ~mask) | ((DWORD)lParam & mask);
        // When check boxes are turned on, items without a state image become unchecked. Existing
        // state images are kept.
        if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (auto& it : s->items)
                if (!(it.state & LVIS_STATEIMAGEMASK))
                    it.state |= INDEXTOSTATEIMAGEMASK(1);
        s->top = std::clamp(s->top, 0, MaxTop(hwnd, *s));
        Layout(hwnd, *s);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_EDITLABEL:
        // A negative index cancels an edit in progress, and its text is not taken over.
        if ((int)(INT_PTR)wParam < 0) {
            EndLabelEdit(hwnd, true);
            return 0;
        }
        return (LRESULT)BeginLabelEdit(hwnd, (int)(INT_PTR)wParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

// Both classes are needed, as each list creates a header child in WM_CREATE. CS_DBLCLKS is what
// makes Windows send the double-click messages handled above.
bool AddListViewClasses()
{
    return RegisterStandardClass(WC_HEADER, CS_DBLCLKS | CS_PARENTDC, HeaderProc, 0, ControlKind::None) != 0 &&
           RegisterStandardClass(WC_LISTVIEW, CS_DBLCLKS | CS_PARENTDC, ListViewProc, 0, ControlKind::None) != 0;
}

// The hooks have to be in place first; if that fails, no class is registered.
bool RegisterListViewClasses()
{
    return EnsureUiHooks() && AddListViewClasses();
}

} // namespace winui
