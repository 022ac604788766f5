// The tree view control: items, expansion, selection, hit tests and its own
// painting through a DC (the one of WM_PAINT's wParam when a subclass gives one).
#include "platform/winui/TreeViewDefs.h"

#include "platform/win32/Mbcs.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/PaintControl.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#ifndef VK_ADD
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#endif
#ifndef WM_PRINTCLIENT
#define WM_PRINTCLIENT 0x0318
#endif
#ifndef SB_LINEUP
// SB_LINEUP stands for the whole group here: if the headers define it, none of the others are
// defined, so they must come from the same headers.
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#endif

// One node of the tree. Siblings form a doubly linked list between the parent's first and last,
// and both ends must be kept right by Unlink and LinkAfter. Top-level items have the Tree's
// embedded root as parent, and only that root has a null parent.
struct _TREEITEM {
    _TREEITEM* parent = nullptr;
    _TREEITEM* first = nullptr;
    _TREEITEM* last = nullptr;
    _TREEITEM* next = nullptr;
    _TREEITEM* prev = nullptr;
    std::string text;
    // While this is set, text is empty and Display asks the parent window for the string.
    bool textCallback = false;
    // May hold I_IMAGECALLBACK, as may selectedImage; Display then asks the parent for the index.
    int image = 0;
    int selectedImage = 0;
    // TVIS_ bits, with the state image index in bits 12 to 15 (see StateIndex).
    UINT state = 0;
    LPARAM lParam = 0;
    int children = -2; // -2: from the actual children; else cChildren
};

namespace {

// Items per tree at most; insertion fails beyond.
constexpr size_t kMaxItems = 1u << 20;
// Size of the buffer offered to the parent for callback text. A parent may answer with a pointer
// to its own string instead, and this limit does not apply to that.
constexpr int kTextBuffer = 1024;

// One row as it would show with the present expansion. Level 0 is a top-level item.
struct Row {
    HTREEITEM item;
    int level;
};

// All state of one tree window. It is created at WM_NCCREATE and must outlive each message still
// running on it, because a parent's notification handler can destroy the window in the middle of
// one.
struct Tree {
    HWND hwnd = nullptr;
    // Embedded, so it is never freed and never stands in live. Valid is false for it, and code
    // that accepts the root compares with its address first.
    _TREEITEM root;
    // The handles of the existing items. Handles that come in from messages are looked up here
    // before they are dereferenced.
    std::unordered_set<HTREEITEM> live;
    // The selected item, or null. Select keeps it in step with the TVIS_SELECTED bit.
    HTREEITEM caret = nullptr;
    HTREEITEM dropHilite = nullptr;
    // The image lists belong to the caller: the tree replaces the handles but does not destroy the
    // lists.
    HIMAGELIST normal = nullptr;
    HIMAGELIST stateList = nullptr;
    int indent = 19;
    int itemHeight = -1; // -1: from the font and images
    int top = 0;         // first visible row
    COLORREF bk = CLR_NONE;
    COLORREF text = CLR_NONE;
    COLORREF line = CLR_DEFAULT;
    // Set by WM_SETFONT and not deleted by the tree, unlike bold, which BoldOf creates and the
    // tree deletes.
    HFONT font = nullptr;
    HFONT bold = nullptr;
    bool focused = false;
    bool redraw = true;
    HTREEITEM pressed = nullptr;
    // Raised only around TVN_GETDISPINFO. A handler that asks the tree for the same callback value
    // would recurse without end, so beyond a depth of 8 the parent is no longer asked.
    int depth = 0;      // nested notifications
    int busy = 0;       // messages of the tree running now
    bool dead = false;  // WM_NCDESTROY came while busy: freed when the last returns
    // Any value of 0 or more means that a thumb drag is running; dragTop is the top row at its
    // start.
    int dragFrom = -1;  // thumb drag: start y, or -1
    int dragTop = 0;
};

// Owns the trees by window. Through unique_ptr a Tree keeps its address when its entry is moved to
// the Graveyard, so pointers held by running messages stay good.
std::unordered_map<HWND, std::unique_ptr<Tree>>& Trees()
{
    static std::unordered_map<HWND, std::unique_ptr<Tree>> trees;
    return trees;
}

Tree* TreeOf(HWND hwnd)
{
    auto it = Trees().find(hwnd);
    return it == Trees().end() ? nullptr : it->second.get();
}

// Only looks the pointer up and never dereferences it, so handles of deleted items and the TVI_
// constants may be passed.
bool Valid(Tree* t, HTREEITEM item)
{
    return item && t->live.count(item) != 0;
}

DWORD Style(Tree* t)
{
    return (DWORD)GetWindowLongPtr(t->hwnd, GWL_STYLE);
}

HFONT FontOf(Tree* t)
{
    return t->font ? t->font : winui::GetDefaultGuiFont();
}

// The bold variant is made from the current font on first use and cached, so a font change has to
// drop it. If the font can't be read or created, bold items fall back to the normal font.
HFONT BoldOf(Tree* t)
{
    if (!t->bold) {
        LOGFONT lf{};
        if (GetObject(FontOf(t), sizeof(lf), &lf) == 0)
            return FontOf(t);
        lf.lfWeight = FW_BOLD;
        t->bold = CreateFontIndirect(&lf);
    }
    return t->bold ? t->bold : FontOf(t);
}

// With redraw off nothing is invalidated; WM_SETREDRAW invalidates the whole window when it turns
// redraw on again.
void Invalidate(Tree* t)
{
    if (t->redraw)
        InvalidateRect(t->hwnd, nullptr, TRUE);
}

// Returns 0 and leaves cy untouched when there is no list or its size can't be read, so callers
// set their height variable beforehand.
int ImageWidth(HIMAGELIST list, int* cy = nullptr)
{
    int cx = 0, h = 0;
    if (!list || !ImageList_GetIconSize(list, &cx, &h))
        return 0;
    if (cy)
        *cy = h;
    return cx;
}

// A height set by TVM_SETITEMHEIGHT wins. Otherwise it is the larger of the font height plus 3 and
// the image heights plus 1: a font of 16 with images of 16 gives max(19, 17) = 19. The result is
// at least 1, and other methods divide by it.
int ItemHeight(Tree* t)
{
    if (t->itemHeight > 0)
        return t->itemHeight;
    QFontMetrics fm(winui::FontFromHandle(FontOf(t)));
    int h = fm.height() + 3;
    int ih = 0;
    ImageWidth(t->normal, &ih);
    h = std::max(h, ih + 1);
    // Without a state list ih keeps the height of the normal list, which h already covers.
    ImageWidth(t->stateList, &ih);
    h = std::max(h, ih + 1);
    return std::max(h, 1);
}

// Sends WM_NOTIFY and waits for the answer; without a parent the answer is 0, the default. The
// handler may insert or delete items, change the selection or destroy the window, so an item used
// after this call needs another Valid test, and a longer job a look at dead.
LRESULT Notify(Tree* t, NMHDR* hdr, UINT code)
{
    hdr->hwndFrom = t->hwnd;
    hdr->idFrom = (UINT_PTR)GetDlgCtrlID(t->hwnd);
    hdr->code = code;
    HWND parent = GetParent(t->hwnd);
    if (!parent)
        return 0;
    return SendMessage(parent, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr);
}

// A null item leaves the structure all zero, which tells the parent that there is no item, for
// instance no earlier selection. The text is not passed; the parent gets the handle, the state and
// its own lParam.
void FillNotifyItem(HTREEITEM item, TVITEM* out)
{
    std::memset(out, 0, sizeof(*out));
    if (!item)
        return;
    out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    out->hItem = item;
    out->state = item->state;
    out->stateMask = 0xFFFFu;
    out->lParam = item->lParam;
}

// Children indicator: asks the parent for I_CHILDRENCALLBACK.
bool HasChildren(Tree* t, HTREEITEM item)
{
    // Real children settle the question, whatever count was stored in cChildren.
    if (item->first)
        return true;
    if (item->children == -2)
        return false;
    if (item->children != I_CHILDRENCALLBACK)
        return item->children > 0;
    if (t->depth > 8)
        return false;
    NMTVDISPINFO di{};
    di.item.mask = TVIF_CHILDREN;
    di.item.hItem = item;
    di.item.state = item->state;
    di.item.lParam = item->lParam;
    t->depth++;
    Notify(t, &di.hdr, TVN_GETDISPINFO);
    t->depth--;
    // The handler may have deleted the item. The Tree itself is still there, since busy keeps it
    // until the running message returns.
    if (!Valid(t, item))
        return false;
    return di.item.cChildren > 0;
}

// Text, image and selected image, asking the parent for callbacks.
void Display(Tree* t, HTREEITEM item, std::string* text, int* image, int* selImage)
{
    // Only the values that the caller wants and that are marked as callbacks are requested, all in
    // one notification. A null output pointer means not wanted.
    UINT ask = 0;
    if (text && item->textCallback)
        ask |= TVIF_TEXT;
    if (image && item->image == I_IMAGECALLBACK)
        ask |= TVIF_IMAGE;
    if (selImage && item->selectedImage == I_IMAGECALLBACK)
        ask |= TVIF_SELECTEDIMAGE;
    char buffer[kTextBuffer] = {};
    NMTVDISPINFO di{};
    // Beyond the depth limit nothing is sent and di stays zero, so callback text comes out empty
    // and callback images as 0.
    if (ask && t->depth <= 8) {
        di.item.mask = ask;
        di.item.hItem = item;
        di.item.state = item->state;
        di.item.lParam = item->lParam;
        di.item.pszText = buffer;
        di.item.cchTextMax = kTextBuffer;
        t->depth++;
        Notify(t, &di.hdr, TVN_GETDISPINFO);
        t->depth--;
        if (!Valid(t, item))
            ask = 0, di.item.mask = 0;
    }
    // The parent may fill the buffer or point pszText at a string of its own. Both are read with a
    // length limit, in case the terminator is missing.
    auto dispText = [&]() {
        const char* p = di.item.pszText;
        if (!p || p == LPSTR_TEXTCALLBACK)
            return std::string();
        if (p == buffer)
            return std::string(buffer, strnlen(buffer, kTextBuffer));
        return std::string(p, strnlen(p, 65536));
    };
    // With TVIF_DI_SETITEM the parent asks the tree to keep the answer: it is stored in the item,
    // the callback mark goes, and later calls no longer ask.
    bool keep = (di.item.mask & TVIF_DI_SETITEM) != 0;
    if (text) {
        if (ask & TVIF_TEXT) {
            *text = dispText();
            if (keep)
                item->text = *text, item->textCallback = false;
        } else {
            *text = item->text;
        }
    }
    if (image) {
        *image = (ask & TVIF_IMAGE) ? di.item.iImage : item->image;
        if ((ask & TVIF_IMAGE) && keep)
            item->image = *image;
    }
    if (selImage) {
        *selImage = (ask & TVIF_SELECTEDIMAGE) ? di.item.iSelectedImage : item->selectedImage;
        if ((ask & TVIF_SELECTEDIMAGE) && keep)
            item->selectedImage = *selImage;
    }
}

// Visible here means that all ancestors are expanded, not that the row is scrolled into view. The
// walk stops before the root, whose state has no TVIS_EXPANDED bit.
bool IsVisibleItem(HTREEITEM item)
{
    for (HTREEITEM p = item->parent; p && p->parent; p = p->parent)
        if (!(p->state & TVIS_EXPANDED))
            return false;
    return true;
}

// Walks the tree in display order without recursion and goes down only into expanded items. With A
// expanded over B, followed by C, the result is A at level 0, B at level 1, C at level 0. An index
// in this list is the row number that top, Layout and HitTest use. The list is a snapshot, so
// items in it can be gone after a notification.
std::vector<Row> Rows(Tree* t)
{
    std::vector<Row> rows;
    HTREEITEM item = t->root.first;
    int level = 0;
    while (item && rows.size() < kMaxItems) {
        rows.push_back({item, level});
        if ((item->state & TVIS_EXPANDED) && item->first) {
            item = item->first;
            level++;
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling. Reaching the root means that the
        // last row is done.
        while (item && !item->next) {
            item = item->parent;
            level--;
            if (item == &t->root)
                item = nullptr;
        }
        if (item)
            item = item->next;
    }
    return rows;
}

// Gives -1 for an item that is null or lies under a collapsed ancestor.
int RowOf(const std::vector<Row>& rows, HTREEITEM item)
{
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].item == item)
            return (int)i;
    return -1;
}

// Counts whole rows only: a height of 100 with rows of 19 gives 5. It is at least 1, so paging
// moves even in a tiny window. It uses the full client height, not ContentRect, which itself
// depends on this value through HasBar.
int PageRows(Tree* t)
{
    RECT rc;
    GetClientRect(t->hwnd, &rc);
    return std::max(1, (int)(rc.bottom - rc.top) / ItemHeight(t));
}

// Keeps the last page filled where possible: 12 rows with a page of 5 allow a top of 0 to 7. Code
// that removes or hides rows calls this, and Paint does so again, which covers changes of font or
// row height.
void ClampTop(Tree* t, int rowCount)
{
    int maxTop = std::max(0, rowCount - PageRows(t));
    t->top = std::clamp(t->top, 0, maxTop);
}

// The vertical scroll bar the layer draws at the right edge when the rows
// do not fit (it stands for the non-client bar: hit tests there answer TVHT_TORIGHT).
constexpr int kBar = 16;

// The same walk as in Rows, without building the list. The two must agree on what a row is, or the
// bar and the painted rows would not match.
size_t CountRows(Tree* t)
{
    size_t n = 0;
    HTREEITEM item = t->root.first;
    while (item && n < kMaxItems) {
        n++;
        if ((item->state & TVIS_EXPANDED) && item->first) {
            item = item->first;
            continue;
        }
        while (item && !item->next) {
            item = item->parent;
            if (item == &t->root)
                item = nullptr;
        }
        if (item)
            item = item->next;
    }
    return n;
}

// Decided afresh from the rows at each call, so there is no stored flag to keep up to date when
// items change.
bool HasBar(Tree* t)
{
    return !(Style(t) & TVS_NOSCROLL) && (int)CountRows(t) > PageRows(t);
}

// The client area without the bar. Layout, HitTest and Paint all start from it, so rows end where
// the bar begins.
RECT ContentRect(Tree* t)
{
    RECT rc;
    GetClientRect(t->hwnd, &rc);
    if (HasBar(t))
        rc.right = std::max(rc.left, rc.right - kBar);
    return rc;
}

// The bar's rectangles in client coordinates, computed when needed by painting and mouse handling
// alike.
struct BarParts {
    RECT up, down, track, thumb;
};

// A client height of 232 leaves a track of 200 between two arrows of 16. With 40 rows, a page of
// 10 and top 15, the thumb is 200 * 10 / 40 = 50 high, and it starts at 16 + (200 - 50) * 15 / 30
// = 91.
BarParts BarLayout(Tree* t)
{
    RECT rc;
    GetClientRect(t->hwnd, &rc);
    BarParts b{};
    int x = rc.right - kBar;
    b.up = {x, 0, rc.right, std::min((int)rc.bottom, kBar)};
    b.down = {x, std::max(0, (int)rc.bottom - kBar), rc.right, rc.bottom};
    b.track = {x, b.up.bottom, rc.right, b.down.top};
    int rows = std::max(1, (int)CountRows(t));
    int page = PageRows(t);
    int trackH = std::max(0, (int)(b.track.bottom - b.track.top));
    // The thumb is at least 8 high so that it can be grabbed. On a shorter track the lower limit
    // drops to the track height, because std::clamp needs its lower bound not to exceed the upper
    // one.
    int thumbH = std::clamp(trackH * page / rows, std::min(8, trackH), trackH);
    // At least 1, as the next line divides by it.
    int range = std::max(1, rows - page);
    int y = b.track.top + (trackH - thumbH) * std::clamp(t->top, 0, range) / range;
    b.thumb = {x, y, rc.right, y + thumbH};
    return b;
}

// The parts of one row in client coordinates.
struct RowLayout {
    // The parts follow one another from left to right. A part that the item lacks gets a rectangle
    // without width, which InRect never matches.
    RECT row;
    RECT button; // the indent cell with the button
    RECT stateIcon;
    RECT icon;
    RECT label;
    int level;
};

// The index sits in bits 12 to 15: a state of 0x2000 gives 2. INDEXTOSTATEIMAGEMASK is the
// reverse.
int StateIndex(HTREEITEM item)
{
    return (int)((item->state & TVIS_STATEIMAGEMASK) >> 12);
}

// Places the parts by moving x to the right. With lines and buttons at the root, an indent of 19,
// level 1 and row 2 of height 19 at top 0, x is 2 * 19 = 38, the button cell is 19 to 38, an icon
// of 16 takes 38 to 54, and the label starts at 54, all at y 38.
RowLayout Layout(Tree* t, HTREEITEM item, int level, int rowIndex, const std::string& text, bool bold)
{
    RowLayout l{};
    RECT rc = ContentRect(t);
    int h = ItemHeight(t);
    int y = (rowIndex - t->top) * h;
    l.row = {0, y, rc.right, y + h};
    l.level = level;
    DWORD style = Style(t);
    int cells = level;
    // Top-level items get a cell of their own for lines and buttons. PaintRow repeats this
    // condition as rootCell, and the two have to stay the same.
    if ((style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS)))
        cells++;
    int x = cells * t->indent;
    l.button = {x - t->indent, y, x, y + h};
    if (cells == level)
        l.button = {x, y, x, y + h};
    // A state image list takes the place of the built-in check boxes, which are 16 wide.
    bool boxes = !t->stateList && (style & TVS_CHECKBOXES);
    int sw = boxes ? 16 : ImageWidth(t->stateList);
    // An item with state index 0 gets no gap, so its icon and label move left.
    if ((t->stateList || boxes) && StateIndex(item) > 0) {
        l.stateIcon = {x, y, x + sw, y + h};
        x += sw;
    } else {
        l.stateIcon = {x, y, x, y + h};
    }
    // Icon space is kept for all items once there is a list, even for an item whose image index
    // draws nothing.
    int iw = ImageWidth(t->normal);
    if (t->normal) {
        l.icon = {x, y, x + iw, y + h};
        x += iw;
    } else {
        l.icon = {x, y, x, y + h};
    }
    // The width must be measured in the font that PaintRow draws with, or bold labels would be cut
    // off. The 4 extra pixels leave 2 on either side of the text.
    QFont f = winui::FontFromHandle(bold ? BoldOf(t) : FontOf(t));
    int tw = QFontMetrics(f).horizontalAdvance(winui::FromAnsi(text));
    l.label = {x, y, x + tw + 4, y + h};
    return l;
}

// The label's width depends on the text, so for callback items this sends TVN_GETDISPINFO to the
// parent. The index must lie within rows.
RowLayout LayoutOf(Tree* t, const std::vector<Row>& rows, int index)
{
    HTREEITEM item = rows[(size_t)index].item;
    std::string text;
    Display(t, item, &text, nullptr, nullptr);
    return Layout(t, item, rows[(size_t)index].level, index, text, (item->state & TVIS_BOLD) != 0);
}

// Right and bottom are exclusive, so neighbouring parts share no pixel.
bool InRect(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Outside the content area the direction flags may combine, for example above and to the left, and
// no item is returned. Inside, a row is found by its y alone, so hItem is also set beside the
// label; callers need the flags to tell what was hit.
HTREEITEM HitTest(Tree* t, TVHITTESTINFO* info)
{
    RECT rc = ContentRect(t);
    int x = info->pt.x, y = info->pt.y;
    info->hItem = nullptr;
    info->flags = 0;
    if (x < rc.left)
        info->flags |= TVHT_TOLEFT;
    if (x >= rc.right)
        info->flags |= TVHT_TORIGHT;
    if (y < rc.top)
        info->flags |= TVHT_ABOVE;
    if (y >= rc.bottom)
        info->flags |= TVHT_BELOW;
    if (info->flags)
        return nullptr;
    std::vector<Row> rows = Rows(t);
    // With top 3 and rows of 19, y 40 falls in row 3 + 2 = 5.
    int index = t->top + y / ItemHeight(t);
    if (index < 0 || index >= (int)rows.size()) {
        info->flags = TVHT_NOWHERE;
        return nullptr;
    }
    RowLayout l = LayoutOf(t, rows, index);
    HTREEITEM item = rows[(size_t)index].item;
    if (!Valid(t, item)) {
        info->flags = TVHT_NOWHERE;
        return nullptr;
    }
    info->hItem = item;
    if (InRect(l.label, x, y))
        info->flags = TVHT_ONITEMLABEL;
    else if (InRect(l.icon, x, y))
        info->flags = TVHT_ONITEMICON;
    else if (InRect(l.stateIcon, x, y))
        info->flags = TVHT_ONITEMSTATEICON;
    else if (InRect(l.button, x, y) && (Style(t) & TVS_HASBUTTONS) && HasChildren(t, item))
        info->flags = TVHT_ONITEMBUTTON;
    else if (x < l.stateIcon.left)
        info->flags = TVHT_ONITEMINDENT;
    else
        info->flags = TVHT_ONITEMRIGHT;
    return item;
}

// --- Changes ---------------------------------------------------------------

void Unlink(Tree* t, HTREEITEM item)
{
    HTREEITEM parent = item->parent;
    if (item->prev)
        item->prev->next = item->next;
    else
        parent->first = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        parent->last = item->prev;
    item->next = item->prev = nullptr;
    (void)t;
}

// A null after puts the item first; otherwise after must be a child of parent. All three links of
// the item are overwritten, so old values in them do no harm, which SortChildren relies on.
void LinkAfter(HTREEITEM parent, HTREEITEM after, HTREEITEM item)
{
    item->parent = parent;
    if (!after) { // first
        item->next = parent->first;
        item->prev = nullptr;
        if (parent->first)
            parent->first->prev = item;
        else
            parent->last = item;
        parent->first = item;
        return;
    }
    item->prev = after;
    item->next = after->next;
    if (after->next)
        after->next->prev = item;
    else
        parent->last = item;
    after->next = item;
}

// Copies only the fields named in the mask, so the caller's text need not outlive the call. Null
// text becomes an empty string, and longer text is cut at 65536 bytes.
void SetItemFields(Tree* t, HTREEITEM item, const TVITEM& in, bool inserting)
{
    if (in.mask & TVIF_TEXT) {
        if (in.pszText == LPSTR_TEXTCALLBACK) {
            item->textCallback = true;
            item->text.clear();
        } else {
            item->textCallback = false;
            item->text = in.pszText ? std::string(in.pszText, strnlen(in.pszText, 65536)) : std::string();
        }
    }
    if (in.mask & TVIF_IMAGE)
        item->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE)
        item->selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_PARAM)
        item->lParam = in.lParam;
    if (in.mask & TVIF_CHILDREN)
        item->children = in.cChildren;
    if (in.mask & TVIF_STATE) {
        // Selection goes through TVM_SELECTITEM; the other bits are the caller's.
        UINT mask = in.stateMask & ~(UINT)TVIS_SELECTED;
        // A new item can't start out as once expanded, so its first expansion by message still
        // notifies the parent.
        if (inserting)
            mask &= ~(UINT)TVIS_EXPANDEDONCE;
        item->state = (item->state & ~mask) | (in.state & mask);
    }
    (void)t;
}

// Sorted place among parent's children (case-insensitive, code page 932).
HTREEITEM SortedAfter(Tree* t, HTREEITEM parent, const std::string& text)
{
    // Returns the last child before the first greater one, so equal texts go after those already
    // there, and null means in front. It relies on the children being sorted: with apple and Pear
    // present, melon goes after apple.
    HTREEITEM after = nullptr;
    for (HTREEITEM c = parent->first; c; c = c->next) {
        std::string ct;
        Display(t, c, &ct, nullptr, nullptr);
        if (lstrcmpi(ct.c_str(), text.c_str()) > 0)
            break;
        after = c;
    }
    return after;
}

// Null and TVI_ROOT both mean the top level. Returns null for an unknown parent, for an
// hInsertAfter that is not a child of that parent, and when the tree is full.
HTREEITEM Insert(Tree* t, const TVINSERTSTRUCT* is)
{
    if (!is || t->live.size() >= kMaxItems)
        return nullptr;
    HTREEITEM parent = (is->hParent == TVI_ROOT || !is->hParent) ? &t->root : is->hParent;
    if (parent != &t->root && !Valid(t, parent))
        return nullptr;
    HTREEITEM where = is->hInsertAfter;
    auto item = new _TREEITEM;
    // The fields come before the place, because TVI_SORT compares the new item's text.
    SetItemFields(t, item, is->item, true);
    HTREEITEM after = parent->last;
    if (where == TVI_FIRST) {
        after = nullptr;
    } else if (where == TVI_LAST || !where) {
        after = parent->last;
    } else if (where == TVI_SORT) {
        after = SortedAfter(t, parent, item->text);
    } else if (Valid(t, where) && where->parent == parent) {
        after = where;
    } else if (where == TVI_ROOT) {
        after = parent->last;
    } else {
        // The item is neither linked nor in live yet, so a plain delete is enough.
        delete item;
        return nullptr;
    }
    // Index 1 is the unchecked box. With index 0 the item would have no box to click.
    if ((Style(t) & TVS_CHECKBOXES) && StateIndex(item) == 0)
        item->state |= INDEXTOSTATEIMAGEMASK(1);
    LinkAfter(parent, after, item);
    t->live.insert(item);
    Invalidate(t);
    return item;
}

// Deletes from the leaves up: each call removes the first child from the list, which ends the
// loop. For the root only the contents go. The recursion is as deep as the tree.
void DeleteTree(Tree* t, HTREEITEM item, bool notify)
{
    while (item->first)
        DeleteTree(t, item->first, notify);
    if (item == &t->root)
        return;
    // Sent while the item is still linked and in live. The parent gets lParam in itemOld and can
    // release what it keeps there.
    if (notify) {
        NMTREEVIEW nm{};
        FillNotifyItem(item, &nm.itemOld);
        Notify(t, &nm.hdr, TVN_DELETEITEM);
    }
    // The tree's own references are cleared before the memory goes, so none of them is left
    // pointing at a freed item.
    if (t->caret == item)
        t->caret = nullptr;
    if (t->dropHilite == item)
        t->dropHilite = nullptr;
    if (t->pressed == item)
        t->pressed = nullptr;
    Unlink(t, item);
    t->live.erase(item);
    delete item;
}

// The parent item is tested in each round, because a TVN_DELETEITEM handler may delete it too.
void DeleteChildren(Tree* t, HTREEITEM item)
{
    while (Valid(t, item) && item->first)
        DeleteTree(t, item->first, true);
}

// Null and TVI_ROOT empty the whole tree. Deleting the selected item clears the selection without
// TVN_SELCHANGING or TVN_SELCHANGED.
BOOL Delete(Tree* t, HTREEITEM item)
{
    if (!item || item == TVI_ROOT) {
        DeleteTree(t, &t->root, true);
    } else {
        if (!Valid(t, item))
            return FALSE;
        HTREEITEM oldCaret = t->caret;
        bool caretInside = false;
        // The walk starts at the caret itself, so deleting the selected item counts just like
        // deleting one of its ancestors.
        for (HTREEITEM c = oldCaret; c; c = c->parent)
            if (c == item)
                caretInside = true;
        DeleteTree(t, item, true);
        if (caretInside)
            t->caret = nullptr;
    }
    ClampTop(t, (int)Rows(t).size());
    Invalidate(t);
    return TRUE;
}

// Moves the selection; a null item clears it. The order is TVN_SELCHANGING, which the parent can
// refuse with a nonzero answer, then the change, then TVN_SELCHANGED. Choosing the present item
// succeeds without notifications. The last handler may still delete the item, so callers test it
// again.
bool Select(Tree* t, HTREEITEM item, UINT cause)
{
    if (item && !Valid(t, item))
        return false;
    if (item == t->caret)
        return true;
    NMTREEVIEW nm{};
    nm.action = cause;
    FillNotifyItem(t->caret, &nm.itemOld);
    FillNotifyItem(item, &nm.itemNew);
    if (Notify(t, &nm.hdr, TVN_SELCHANGING))
        return false;
    // The first handler may have deleted the new item or moved the caret, so both are looked at
    // again from here on.
    if (item && !Valid(t, item))
        return false;
    if (t->caret && Valid(t, t->caret))
        t->caret->state &= ~(UINT)TVIS_SELECTED;
    HTREEITEM old = Valid(t, t->caret) ? t->caret : nullptr;
    t->caret = item;
    if (item) {
        item->state |= TVIS_SELECTED;
        // The selected item must have a row. Its ancestors are opened by the bit alone, without
        // the notifications that Expand sends.
        for (HTREEITEM p = item->parent; p && p != &t->root; p = p->parent)
            p->state |= TVIS_EXPANDED;
    }
    Invalidate(t);
    NMTREEVIEW done{};
    done.action = cause;
    FillNotifyItem(old, &done.itemOld);
    FillNotifyItem(item, &done.itemNew);
    Notify(t, &done.hdr, TVN_SELCHANGED);
    return true;
}

// Opens the ancestors without notifying and scrolls as little as needed. With a page of 5 and top
// 0, row 7 gives a top of 7 - 5 + 1 = 3; a row already in view leaves top alone.
void EnsureVisible(Tree* t, HTREEITEM item)
{
    for (HTREEITEM p = item->parent; p && p != &t->root; p = p->parent)
        p->state |= TVIS_EXPANDED;
    std::vector<Row> rows = Rows(t);
    int index = RowOf(rows, item);
    if (index < 0)
        return;
    int page = PageRows(t);
    if (index < t->top)
        t->top = index;
    else if (index >= t->top + page)
        t->top = index - page + 1;
    ClampTop(t, (int)rows.size());
    Invalidate(t);
}

// Expands or collapses; byUser notifies always, a message only before the first expansion.
BOOL Expand(Tree* t, HTREEITEM item, UINT code, bool byUser)
{
    if (!Valid(t, item))
        return FALSE;
    UINT action = code & TVE_ACTIONMASK;
    bool expanded = (item->state & TVIS_EXPANDED) != 0;
    // A toggle is turned into one of the two plain actions first, so the parent is never told of
    // TVE_TOGGLE.
    if (action == TVE_TOGGLE)
        action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    if (action == TVE_EXPAND && expanded)
        return TRUE;
    if (action == TVE_COLLAPSE && !expanded) {
        // A reset also works on an item that is already collapsed: the children go, and clearing
        // TVIS_EXPANDEDONCE makes the next expansion notify again.
        if (code & TVE_COLLAPSERESET) {
            DeleteChildren(t, item);
            item->state &= ~(UINT)TVIS_EXPANDEDONCE;
        }
        return (code & TVE_COLLAPSERESET) ? TRUE : FALSE;
    }
    if (action != TVE_EXPAND && action != TVE_COLLAPSE)
        return FALSE;
    // An item may count as having children through cChildren alone. It gets past this test, and
    // the parent can insert the real ones while handling TVN_ITEMEXPANDING.
    if (action == TVE_EXPAND && !HasChildren(t, item))
        return FALSE;
    // Decided before the state bits change, so TVN_ITEMEXPANDED goes out exactly when
    // TVN_ITEMEXPANDING did.
    bool notify = byUser || !(item->state & TVIS_EXPANDEDONCE);
    if (notify) {
        NMTREEVIEW nm{};
        nm.action = action;
        FillNotifyItem(item, &nm.itemNew);
        // A nonzero answer refuses the change, and the item stays as it is.
        if (Notify(t, &nm.hdr, TVN_ITEMEXPANDING))
            return FALSE;
        if (!Valid(t, item))
            return FALSE;
    }
    if (action == TVE_EXPAND) {
        item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        item->state &= ~(UINT)TVIS_EXPANDED;
        // Without this the caret would sit on an item that has no row. It also runs before a reset
        // deletes the children, so the selection moves with its notifications instead of just
        // vanishing.
        for (HTREEITEM c = t->caret; c; c = c->parent)
            if (c->parent == item) { // the selection moves up to the collapsed item
                Select(t, item, TVC_UNKNOWN);
                break;
            }
        if (code & TVE_COLLAPSERESET) {
            DeleteChildren(t, item);
            item->state &= ~(UINT)TVIS_EXPANDEDONCE;
        }
    }
    // Collapsing may leave fewer rows than top assumes.
    ClampTop(t, (int)Rows(t).size());
    Invalidate(t);
    if (notify && Valid(t, item)) {
        NMTREEVIEW nm{};
        nm.action = action;
        FillNotifyItem(item, &nm.itemNew);
        Notify(t, &nm.hdr, TVN_ITEMEXPANDED);
    }
    return TRUE;
}

HTREEITEM NextItem(Tree* t, HTREEITEM item, UINT code)
{
    // These codes need no item; the others read one, so it must be valid. The exception is
    // TVGN_CHILD of null or TVI_ROOT, which gives the first top-level item.
    if (code != TVGN_ROOT && code != TVGN_CARET && code != TVGN_FIRSTVISIBLE && code != TVGN_DROPHILITE &&
        code != TVGN_LASTVISIBLE && !Valid(t, item))
        return code == TVGN_CHILD && (!item || item == TVI_ROOT) ? t->root.first : nullptr;
    switch (code) {
    case TVGN_ROOT:
        return t->root.first;
    case TVGN_NEXT:
        return item->next;
    case TVGN_PREVIOUS:
        return item->prev;
    case TVGN_PARENT:
        // The embedded root is never handed out; a top-level item has no parent for the caller.
        return item->parent == &t->root ? nullptr : item->parent;
    case TVGN_CHILD:
        return item->first;
    case TVGN_CARET:
        return t->caret;
    case TVGN_DROPHILITE:
        return t->dropHilite;
    case TVGN_FIRSTVISIBLE: {
        std::vector<Row> rows = Rows(t);
        return t->top < (int)rows.size() ? rows[(size_t)t->top].item : nullptr;
    }
    // The last row of the expanded tree, which may lie below the window.
    case TVGN_LASTVISIBLE: {
        std::vector<Row> rows = Rows(t);
        return rows.empty() ? nullptr : rows.back().item;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        // RowOf gives -1 for a hidden item, and for the next one -1 + 1 would wrongly name row 0.
        if (!IsVisibleItem(item))
            return nullptr;
        std::vector<Row> rows = Rows(t);
        int i = RowOf(rows, item) + (code == TVGN_NEXTVISIBLE ? 1 : -1);
        return i >= 0 && i < (int)rows.size() ? rows[(size_t)i].item : nullptr;
    }
    default:
        return nullptr;
    }
}

// Answers only what the mask asks for. Text is copied into the caller's buffer and cut to fit with
// its terminator: cchTextMax 4 turns Folder into Fol.
BOOL GetItem(Tree* t, TVITEM* out)
{
    if (!out || !Valid(t, out->hItem))
        return FALSE;
    HTREEITEM item = out->hItem;
    if (out->mask & TVIF_TEXT) {
        std::string text;
        Display(t, item, &text, nullptr, nullptr);
        if (out->pszText && out->cchTextMax > 0 && out->pszText != LPSTR_TEXTCALLBACK) {
            size_t n = std::min(text.size(), (size_t)out->cchTextMax - 1);
            std::memcpy(out->pszText, text.data(), n);
            out->pszText[n] = 0;
        }
    }
    // Images are returned as stored, so a callback value comes back as I_IMAGECALLBACK without
    // asking the parent.
    if (out->mask & TVIF_IMAGE)
        out->iImage = item->image;
    if (out->mask & TVIF_SELECTEDIMAGE)
        out->iSelectedImage = item->selectedImage;
    if (out->mask & TVIF_PARAM)
        out->lParam = item->lParam;
    if (out->mask & TVIF_STATE)
        out->state = item->state & out->stateMask;
    // The internal -2 is not passed out; it is replaced by 1 or 0 according to the real children.
    if (out->mask & TVIF_CHILDREN)
        out->cChildren = item->children == -2 ? (item->first ? 1 : 0) : item->children;
    return TRUE;
}

BOOL SetItem(Tree* t, const TVITEM* in)
{
    if (!in || !Valid(t, in->hItem))
        return FALSE;
    HTREEITEM item = in->hItem;
    // SetItemFields leaves TVIS_SELECTED out, so the selection is changed through Select, with its
    // notifications and the parent's right to refuse. Clearing the bit matters only on the
    // selected item.
    bool wantSelect = (in->mask & TVIF_STATE) && (in->stateMask & TVIS_SELECTED);
    bool select = wantSelect && (in->state & TVIS_SELECTED);
    SetItemFields(t, item, *in, false);
    if (wantSelect) {
        if (select)
            Select(t, item, TVC_UNKNOWN);
        else if (t->caret == item)
            Select(t, nullptr, TVC_UNKNOWN);
    }
    if ((in->mask & TVIF_STATE) && (in->stateMask & TVIS_DROPHILITED))
        t->dropHilite = (item->state & TVIS_DROPHILITED) ? item : (t->dropHilite == item ? nullptr : t->dropHilite);
    Invalidate(t);
    return TRUE;
}

// Fails for an item under a collapsed ancestor. An item scrolled out of view still gets a
// rectangle: row 1 at top 3 with rows of 19 starts at y -38.
BOOL ItemRect(Tree* t, HTREEITEM item, BOOL textOnly, RECT* out)
{
    if (!out || !Valid(t, item))
        return FALSE;
    std::vector<Row> rows = Rows(t);
    int index = RowOf(rows, item);
    if (index < 0)
        return FALSE;
    RowLayout l = LayoutOf(t, rows, index);
    *out = textOnly ? l.label : l.row;
    return TRUE;
}

// Sorts the direct children only; deeper levels move along with their parents. The sort is stable,
// so equal items keep their order. A compare function gets the lParam values of the two items, not
// their handles.
void SortChildren(Tree* t, HTREEITEM parent, PFNTVCOMPARE compare, LPARAM lParam)
{
    std::vector<HTREEITEM> kids;
    for (HTREEITEM c = parent->first; c; c = c->next)
        kids.push_back(c);
    std::vector<std::string> texts;
    if (compare) {
        std::stable_sort(kids.begin(), kids.end(),
                         [&](HTREEITEM a, HTREEITEM b) { return compare(a->lParam, b->lParam, lParam) < 0; });
    } else {
        std::stable_sort(kids.begin(), kids.end(),
                         [&](HTREEITEM a, HTREEITEM b) { return lstrcmpi(a->text.c_str(), b->text.c_str()) < 0; });
    }
    // The list is rebuilt from empty: last is null for the first child, which LinkAfter takes as
    // the front, and each further child goes behind the one before.
    parent->first = parent->last = nullptr;
    for (HTREEITEM c : kids)
        LinkAfter(parent, parent->last, c);
    Invalidate(t);
}

// --- Painting --------------------------------------------------------------

COLORREF BkColor(Tree* t)
{
    // CLR_NONE stands for the system colour and has the same value as (COLORREF)-1, so
    // TVM_SETBKCOLOR with -1 returns to the default.
    return t->bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : t->bk;
}

COLORREF TextColor(Tree* t)
{
    return t->text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : t->text;
}

void FillColor(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Draws vertical or horizontal lines only, setting every second pixel from the smaller coordinate
// on and leaving out the end point.
void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c)
{
    if (x0 == x1) {
        for (int y = std::min(y0, y1); y < std::max(y0, y1); y += 2)
            SetPixelV(dc, x0, y, c);
    } else {
        for (int x = std::min(x0, x1); x < std::max(x0, x1); x += 2)
            SetPixelV(dc, x, y0, c);
    }
}

// Draws one row in order: custom draw request, lines, button, state image, icon, label. The
// background was filled by Paint. The text is fetched first, because its callback may delete the
// item and everything after reads it.
void PaintRow(Tree* t, HDC dc, const Row& row, int index, const RECT& client, UINT customDraw)
{
    HTREEITEM item = row.item;
    std::string text;
    int image = 0, selImage = 0;
    Display(t, item, &text, &image, &selImage);
    if (!Valid(t, item))
        return;
    bool boldItem = (item->state & TVIS_BOLD) != 0;
    RowLayout l = Layout(t, item, row.level, index, text, boldItem);
    DWORD style = Style(t);
    bool selected = item == t->caret || item == t->dropHilite;
    // Without focus the selection shows only under TVS_SHOWSELALWAYS, in the button face colour
    // with normal text. A drop target always gets the highlight colours.
    bool showSel = selected && (t->focused || (style & TVS_SHOWSELALWAYS) || item == t->dropHilite);

    NMTVCUSTOMDRAW cd{};
    COLORREF textColor = TextColor(t);
    COLORREF textBk = BkColor(t);
    if (showSel) {
        textColor = t->focused || item == t->dropHilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : TextColor(t);
        textBk = t->focused || item == t->dropHilite ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
    }
    UINT itemResult = CDRF_DODEFAULT;
    // Items are announced only if the parent asked for it in its answer to CDDS_PREPAINT.
    if (customDraw & CDRF_NOTIFYITEMDRAW) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.hdc = dc;
        cd.nmcd.rc = l.row;
        cd.nmcd.dwItemSpec = (DWORD_PTR)item;
        cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (item == t->caret && t->focused ? CDIS_FOCUS : 0);
        cd.nmcd.lItemlParam = item->lParam;
        cd.clrText = textColor;
        cd.clrTextBk = textBk;
        cd.iLevel = row.level;
        itemResult = (UINT)Notify(t, &cd.nmcd.hdr, NM_CUSTOMDRAW);
        if (!Valid(t, item) || (itemResult & CDRF_SKIPDEFAULT))
            return;
        // The handler may have replaced the colours in the structure; the label uses what it left
        // there.
        textColor = cd.clrText;
        textBk = cd.clrTextBk;
    }

    int h = l.row.bottom - l.row.top;
    int midY = l.row.top + h / 2;
    COLORREF lineColor = t->line == CLR_DEFAULT ? GetSysColor(COLOR_BTNSHADOW) : t->line;
    bool rootCell = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
    int firstCell = rootCell ? 0 : 1;
    if (style & TVS_HASLINES) {
        // Lines of the ancestors that have siblings below.
        HTREEITEM a = item->parent;
        for (int lv = row.level - 1; lv >= 0 && a && a != &t->root; lv--, a = a->parent) {
            if (lv + 1 < firstCell)
                continue;
            if (a->next) {
                int x = (lv + 1 - firstCell) * t->indent + t->indent / 2;
                if (!rootCell)
                    x -= t->indent;
                DottedLine(dc, x, l.row.top, x, l.row.bottom, lineColor);
            }
        }
        if (row.level > 0 || rootCell) {
            int x = (l.button.left + l.button.right) / 2;
            // The line starts at the top when a sibling or parent stands above and ends at the
            // middle for the last sibling. The very first top-level item therefore has no stub
            // upwards.
            int yTop = (item->prev || item->parent != &t->root) ? l.row.top : midY;
            int yBottom = item->next ? l.row.bottom : midY;
            DottedLine(dc, x, yTop, x, yBottom, lineColor);
            DottedLine(dc, x, midY, l.button.right, midY, lineColor);
        }
    }
    if ((style & TVS_HASBUTTONS) && (row.level > 0 || rootCell) && HasChildren(t, item) && Valid(t, item)) {
        int cx = (l.button.left + l.button.right) / 2;
        // A box of 9 by 9 around the centre. The minus is 5 wide, and a vertical bar of 5 makes it
        // a plus while the item is collapsed.
        RECT box{cx - 4, midY - 4, cx + 5, midY + 5};
        FillColor(dc, box, GetSysColor(COLOR_WINDOW));
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        RECT minus{cx - 2, midY, cx + 3, midY + 1};
        FillColor(dc, minus, GetSysColor(COLOR_WINDOWTEXT));
        if (!(item->state & TVIS_EXPANDED)) {
            RECT plus{cx, midY - 2, cx + 1, midY + 3};
            FillColor(dc, plus, GetSysColor(COLOR_WINDOWTEXT));
        }
    }
    int stateIndex = StateIndex(item);
    if (!t->stateList && (style & TVS_CHECKBOXES) && stateIndex > 0) {
        // The built-in check boxes: 1 unchecked, 2 checked.
        RECT box{l.stateIcon.left + 1, midY - 6, l.stateIcon.left + 14, midY + 7};
        FillColor(dc, box, GetSysColor(COLOR_WINDOW));
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        if (stateIndex == 2) {
            // The tick goes down for two columns and then up: y runs 6, 7, 8, 7, 6, 5, 4 below the
            // top of the box, and each column is 3 pixels high.
            for (int i = 0; i < 7; i++) {
                int x = box.left + 3 + i;
                int y = i < 2 ? box.top + 6 + i : box.top + 8 - (i - 2);
                RECT tick{x, y - 1, x + 1, y + 2};
                FillColor(dc, tick, GetSysColor(COLOR_WINDOWTEXT));
            }
        }
    }
    if (t->stateList && stateIndex > 0) {
        int sh = 0;
        ImageWidth(t->stateList, &sh);
        ImageList_Draw(t->stateList, stateIndex, dc, l.stateIcon.left, l.row.top + (h - sh) / 2, ILD_TRANSPARENT);
    }
    if (t->normal) {
        int ih = 0;
        ImageWidth(t->normal, &ih);
        // Only the selected item shows its selected image; a drop target keeps the normal one. A
        // negative index draws nothing.
        int which = selected && item == t->caret ? selImage : image;
        if (which >= 0)
            ImageList_Draw(t->normal, which, dc, l.icon.left, l.row.top + (h - ih) / 2,
                           ILD_TRANSPARENT | (item->state & TVIS_CUT ? ILD_BLEND50 : 0));
    }
    RECT label = l.label;
    label.right = std::min(label.right, client.right + 4096);
    if (style & TVS_FULLROWSELECT)
        label.right = client.right;
    // Paint has already filled the default background, so the label is filled only for a shown
    // selection or a colour changed by the parent.
    if (showSel || textBk != BkColor(t))
        FillColor(dc, label, textBk);
    HGDIOBJ oldFont = SelectObject(dc, boldItem ? BoldOf(t) : FontOf(t));
    SetBkMode(dc, TRANSPARENT);
    COLORREF oldText = SetTextColor(dc, textColor);
    RECT textRect = label;
    textRect.left += 2;
    // DT_NOPREFIX keeps an ampersand in the text as a character instead of underlining the next
    // one.
    DrawText(dc, text.c_str(), (int)text.size(), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    SetTextColor(dc, oldText);
    SelectObject(dc, oldFont);
    if (item == t->caret && t->focused)
        DrawFocusRect(dc, &label);
    // itemResult is the default unless the parent answered the prepaint stage, so no postpaint
    // comes without a prepaint.
    if (itemResult & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        Notify(t, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
}

void PaintBar(Tree* t, HDC dc)
{
    BarParts b = BarLayout(t);
    RECT track = b.track;
    FillColor(dc, track, GetSysColor(COLOR_3DLIGHT));
    for (RECT r : {b.up, b.down, b.thumb}) {
        FillColor(dc, r, GetSysColor(COLOR_BTNFACE));
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
    // Arrow heads.
    int cx = (b.up.left + b.up.right) / 2;
    // Four lines of width 1, 3, 5 and 7 form each arrow. The upper one widens downwards from its
    // tip, the lower one upwards.
    for (int i = 0; i < 4; i++) {
        RECT u{cx - i, b.up.top + 6 + i, cx + i + 1, b.up.top + 7 + i};
        FillColor(dc, u, GetSysColor(COLOR_BTNTEXT));
        RECT d{cx - i, b.down.bottom - 7 - i, cx + i + 1, b.down.bottom - 6 - i};
        FillColor(dc, d, GetSysColor(COLOR_BTNTEXT));
    }
}

// Wraps the rows in the custom draw stages. The DC state is saved first and restored on both ways
// out, since the parent's handlers draw with the same DC.
void Paint(Tree* t, HDC dc)
{
    RECT client = ContentRect(t);
    int saved = SaveDC(dc);
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    UINT result = (UINT)Notify(t, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    // The handler destroyed the window. The Tree still exists for this check, but there is nothing
    // left to paint.
    if (t->dead) {
        RestoreDC(dc, saved);
        return;
    }
    FillColor(dc, client, BkColor(t));
    if (!(result & CDRF_SKIPDEFAULT)) {
        std::vector<Row> rows = Rows(t);
        ClampTop(t, (int)rows.size());
        int h = ItemHeight(t);
        // One more than the whole rows, so that a row cut off at the bottom is drawn too: a height
        // of 100 with rows of 19 gives 5 + 1.
        int page = (int)(client.bottom - client.top) / h + 1;
        for (int i = t->top; i < (int)rows.size() && i <= t->top + page; i++) {
            // Painting an earlier row may have run a handler that deleted this item.
            if (!Valid(t, rows[(size_t)i].item))
                continue;
            PaintRow(t, dc, rows[(size_t)i], i, client, result);
        }
    }
    // The bar comes after the rows, as a long label can run on into its area.
    if (HasBar(t))
        PaintBar(t, dc);
    if (result & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(t, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
    RestoreDC(dc, saved);
}

// Callers may pass any value, even far out of range, since ClampTop limits it. A repaint is asked
// for only if top really moved.
void Scroll(Tree* t, int newTop)
{
    int old = t->top;
    t->top = newTop;
    ClampTop(t, (int)Rows(t).size());
    if (t->top != old)
        Invalidate(t);
}

// Sends a notification that has only the header; the focus messages use it as well as the clicks.
void Click(Tree* t, UINT code)
{
    NMHDR hdr{};
    Notify(t, &hdr, code);
}

// Tells the parent first and then acts. Most keys just choose a target row, which is selected at
// the end; the others expand, collapse or check and leave target equal to index, so the selection
// does not move.
LRESULT KeyDown(Tree* t, WPARAM vk)
{
    NMTVKEYDOWN kd{};
    kd.wVKey = (WORD)vk;
    Notify(t, &kd.hdr, TVN_KEYDOWN);
    if (t->dead)
        return 0;
    // Read after the notification, so it includes what the handler changed.
    std::vector<Row> rows = Rows(t);
    if (rows.empty())
        return 0;
    // Without a caret the index is -1, and both Up and Down then lead to row 0.
    int index = t->caret ? RowOf(rows, t->caret) : -1;
    int target = index;
    HTREEITEM caret = t->caret;
    switch (vk) {
    case VK_UP:
        target = std::max(0, index - 1);
        break;
    case VK_DOWN:
        target = std::min((int)rows.size() - 1, index + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = (int)rows.size() - 1;
        break;
    case VK_PRIOR:
        target = std::max(0, index - PageRows(t));
        break;
    case VK_NEXT:
        target = std::min((int)rows.size() - 1, std::max(index, 0) + PageRows(t));
        break;
    case VK_LEFT:
        // Left first closes an open item and only then moves to its parent. Right does the
        // reverse: it opens, then moves to the first child.
        if (caret && (caret->state & TVIS_EXPANDED))
            Expand(t, caret, TVE_COLLAPSE, true);
        else if (caret && caret->parent != &t->root)
            target = RowOf(rows, caret->parent);
        break;
    case VK_RIGHT:
        if (caret && !(caret->state & TVIS_EXPANDED))
            Expand(t, caret, TVE_EXPAND, true);
        else if (caret && caret->first)
            target = RowOf(rows, caret->first);
        break;
    case VK_SPACE:
        if (caret && (Style(t) & TVS_CHECKBOXES) && StateIndex(caret) > 0) {
            // Toggles between 1, unchecked, and 2, checked; any other index becomes 2.
            int next = StateIndex(caret) == 2 ? 1 : 2;
            caret->state = (caret->state & ~(UINT)TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
            Invalidate(t);
        }
        break;
    case VK_ADD:
        if (caret)
            Expand(t, caret, TVE_EXPAND, true);
        break;
    case VK_SUBTRACT:
        if (caret)
            Expand(t, caret, TVE_COLLAPSE, true);
        break;
    default:
        return 0;
    }
    if (t->dead)
        return 0;
    if (target >= 0 && target != index && target < (int)rows.size() && Valid(t, rows[(size_t)target].item)) {
        HTREEITEM item = rows[(size_t)target].item;
        Select(t, item, TVC_BYKEYBOARD);
        if (Valid(t, item))
            EnsureVisible(t, item);
    }
    return 0;
}

// Trees whose window went while one of their messages still ran.
std::vector<std::unique_ptr<Tree>>& Graveyard()
{
    static std::vector<std::unique_ptr<Tree>> dead;
    return dead;
}

LRESULT TreeMessage(Tree* t, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the Tree at WM_NCCREATE and counts the messages running on it. Messages nest, as a
// parent's handler can send more of them. WM_NCDESTROY is itself counted, so the Tree passes
// through the Graveyard and is freed when the outermost message returns.
LRESULT CALLBACK TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto t = std::make_unique<Tree>();
        t->hwnd = hwnd;
        Trees()[hwnd] = std::move(t);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    Tree* t = TreeOf(hwnd);
    if (!t || t->dead)
        return DefWindowProc(hwnd, message, wParam, lParam);
    t->busy++;
    LRESULT result = TreeMessage(t, hwnd, message, wParam, lParam);
    // If a handler destroys the window during a paint, busy is 2 or more inside: the inner returns
    // only lower the count, and the return of the paint frees the Tree. After that t must not be
    // touched.
    if (--t->busy == 0 && t->dead) {
        auto& g = Graveyard();
        g.erase(std::remove_if(g.begin(), g.end(), [t](const std::unique_ptr<Tree>& p) { return p.get() == t; }),
                g.end());
    }
    return result;
}

LRESULT TreeMessage(Tree* t, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCDESTROY: {
        // Silent, because WM_DESTROY has already reported the items that were there.
        DeleteTree(t, &t->root, false);
        if (t->bold)
            DeleteObject(t->bold);
        t->bold = nullptr;
        t->dead = true;
        auto it = Trees().find(hwnd);
        if (it != Trees().end()) {
            // The map entry goes at once, so TreeOf finds nothing for late messages, while the
            // Tree lives on for the calls still using it.
            Graveyard().push_back(std::move(it->second));
            Trees().erase(it);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_DESTROY:
        // The items are deleted while the window still exists, so the parent gets TVN_DELETEITEM
        // for each and can release its data.
        DeleteTree(t, &t->root, true);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        // Claims the background as erased; Paint fills it, which avoids a flash between erasing
        // and drawing.
        return 1;
    case WM_PAINT:
        return winui::PaintIntoGivenDc(hwnd, wParam, [&](HDC dc) { Paint(t, dc); });
    case WM_PRINTCLIENT:
        if (wParam)
            Paint(t, (HDC)wParam);
        return 0;
    case WM_SETFONT:
        t->font = (HFONT)wParam;
        // The cached bold font was derived from the old font and must be made anew.
        if (t->bold)
            DeleteObject(t->bold);
        t->bold = nullptr;
        if (lParam)
            Invalidate(t);
        return 0;
    case WM_GETFONT:
        return (LRESULT)t->font;
    case WM_SETREDRAW:
        t->redraw = wParam != 0;
        if (t->redraw)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        t->focused = true;
        Invalidate(t);
        Click(t, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        t->focused = false;
        Invalidate(t);
        Click(t, NM_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        // Keeps the dialog manager from using the arrow keys to move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE:
        ClampTop(t, (int)Rows(t).size());
        Invalidate(t);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // The bar is part of the client area, so its clicks arrive here and must be taken before
        // the hit test. The arrows move one row, the track one page, and the thumb starts a drag.
        if (message == WM_LBUTTONDOWN && HasBar(t) && GET_X_LPARAM(lParam) >= ContentRect(t).right) {
            BarParts b = BarLayout(t);
            int y = GET_Y_LPARAM(lParam);
            int page = PageRows(t);
            if (y < b.up.bottom)
                Scroll(t, t->top - 1);
            else if (y >= b.down.top)
                Scroll(t, t->top + 1);
            else if (y < b.thumb.top)
                Scroll(t, t->top - page);
            else if (y >= b.thumb.bottom)
                Scroll(t, t->top + page);
            else {
                t->dragFrom = y;
                t->dragTop = t->top;
                SetCapture(hwnd);
            }
            return 0;
        }
        TVHITTESTINFO ht{};
        ht.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        HTREEITEM item = HitTest(t, &ht);
        t->pressed = nullptr;
        // A click on the button toggles the item and leaves the selection alone.
        if (message == WM_LBUTTONDOWN && item && (ht.flags & TVHT_ONITEMBUTTON)) {
            Expand(t, item, TVE_TOGGLE, true);
            return 0;
        }
        bool onItem = item && ((ht.flags & TVHT_ONITEM) || (Style(t) & TVS_FULLROWSELECT));
        if (message == WM_LBUTTONDOWN && onItem) {
            t->pressed = item;
            // A click on the state image changes the check box only; elsewhere on the item it
            // selects.
            if (!(ht.flags & TVHT_ONITEMSTATEICON))
                Select(t, item, TVC_BYMOUSE);
            else if ((Style(t) & TVS_CHECKBOXES) && Valid(t, item)) {
                int s = StateIndex(item) == 2 ? 1 : 2;
                item->state = (item->state & ~(UINT)TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(s);
                Invalidate(t);
            }
        }
        if (message == WM_RBUTTONDOWN) {
            t->dropHilite = nullptr;
            Click(t, NM_RCLICK);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t->dragFrom >= 0) {
            // The reverse of BarLayout: with 150 pixels of free track and 30 rows of range, 20
            // pixels of movement give 20 * 30 / 150 = 4 rows. It counts from the start of the
            // drag, so rounding does not add up.
            BarParts b = BarLayout(t);
            int trackH = (int)(b.track.bottom - b.track.top) - (int)(b.thumb.bottom - b.thumb.top);
            int range = std::max(0, (int)CountRows(t) - PageRows(t));
            if (trackH > 0)
                Scroll(t, t->dragTop + (GET_Y_LPARAM(lParam) - t->dragFrom) * range / trackH);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Ends the drag also when another window takes the capture and no button release arrives
        // here.
        t->dragFrom = -1;
        return 0;
    case WM_LBUTTONUP:
        if (t->dragFrom >= 0) {
            // A release that ends a drag is not reported as a click.
            t->dragFrom = -1;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            return 0;
        }
        if (GET_X_LPARAM(lParam) >= ContentRect(t).right && HasBar(t))
            return 0;
        t->pressed = nullptr;
        Click(t, NM_CLICK);
        return 0;
    case WM_LBUTTONDBLCLK: {
        TVHITTESTINFO ht{};
        ht.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        HTREEITEM item = HitTest(t, &ht);
        // In a quick series the second press arrives as a double click and not as a button down,
        // so the button has to be handled here too.
        if (item && (ht.flags & TVHT_ONITEMBUTTON)) {
            Expand(t, item, TVE_TOGGLE, true);
            return 0;
        }
        NMHDR hdr{};
        // A nonzero answer means that the parent dealt with it, and the item is not toggled.
        if (Notify(t, &hdr, NM_DBLCLK))
            return 0;
        if (!t->dead && item && Valid(t, item) && (ht.flags & TVHT_ONITEM))
            Expand(t, item, TVE_TOGGLE, true);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        // One notch, a delta of 120, moves three rows up; -240 moves six rows down.
        Scroll(t, t->top - delta / WHEEL_DELTA * 3);
        return 0;
    }
    case WM_VSCROLL: {
        int page = PageRows(t);
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            Scroll(t, t->top - 1);
            break;
        case SB_LINEDOWN:
            Scroll(t, t->top + 1);
            break;
        case SB_PAGEUP:
            Scroll(t, t->top - page);
            break;
        case SB_PAGEDOWN:
            Scroll(t, t->top + page);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            Scroll(t, (int)HIWORD(wParam));
            break;
        case SB_TOP:
            Scroll(t, 0);
            break;
        case SB_BOTTOM:
            // Far beyond any row count; ClampTop turns it into the last full page.
            Scroll(t, 1 << 30);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_KEYDOWN:
        return KeyDown(t, wParam);

    case TVM_INSERTITEM:
        return (LRESULT)Insert(t, (const TVINSERTSTRUCT*)lParam);
    case TVM_DELETEITEM:
        return Delete(t, (HTREEITEM)lParam);
    case TVM_EXPAND:
        return Expand(t, (HTREEITEM)lParam, (UINT)wParam, false);
    case TVM_GETITEMRECT: {
        RECT* r = (RECT*)lParam;
        if (!r)
            return FALSE;
        // The caller puts the handle at the start of the rectangle. It must be read before
        // ItemRect writes the result over it.
        HTREEITEM item = *(HTREEITEM*)r;
        return ItemRect(t, item, (BOOL)wParam, r);
    }
    case TVM_GETCOUNT:
        // Counts items under collapsed parents too; the embedded root is not in live.
        return (LRESULT)t->live.size();
    case TVM_GETINDENT:
        return t->indent;
    case TVM_SETINDENT:
        t->indent = std::clamp((int)wParam, 4, 200);
        Invalidate(t);
        return 0;
    case TVM_GETIMAGELIST:
        return (LRESULT)(wParam == TVSIL_STATE ? t->stateList : wParam == TVSIL_NORMAL ? t->normal : nullptr);
    case TVM_SETIMAGELIST: {
        HIMAGELIST old;
        if (wParam == TVSIL_STATE) {
            old = t->stateList;
            t->stateList = (HIMAGELIST)lParam;
        } else if (wParam == TVSIL_NORMAL) {
            old = t->normal;
            t->normal = (HIMAGELIST)lParam;
        } else {
            return 0;
        }
        Invalidate(t);
        return (LRESULT)old;
    }
    case TVM_GETNEXTITEM:
        return (LRESULT)NextItem(t, (HTREEITEM)lParam, (UINT)wParam);
    case TVM_SELECTITEM: {
        HTREEITEM item = (HTREEITEM)lParam;
        if (item && !Valid(t, item))
            return FALSE;
        // Only the low byte names the action; higher flag bits are ignored.
        switch (wParam & 0xFF) {
        case TVGN_CARET:
            if (!Select(t, item, TVC_UNKNOWN))
                return FALSE;
            if (item && Valid(t, item))
                EnsureVisible(t, item);
            return TRUE;
        case TVGN_DROPHILITE:
            // The bit moves from the old target to the new one; a null item just clears it.
            if (t->dropHilite && Valid(t, t->dropHilite))
                t->dropHilite->state &= ~(UINT)TVIS_DROPHILITED;
            t->dropHilite = item;
            if (item)
                item->state |= TVIS_DROPHILITED;
            Invalidate(t);
            return TRUE;
        case TVGN_FIRSTVISIBLE: {
            if (!item)
                return FALSE;
            EnsureVisible(t, item);
            std::vector<Row> rows = Rows(t);
            // Near the end of the list the item does not reach the top, because the last page
            // stays filled.
            Scroll(t, RowOf(rows, item));
            return TRUE;
        }
        default:
            return FALSE;
        }
    }
    case TVM_GETITEM:
        return GetItem(t, (TVITEM*)lParam);
    case TVM_SETITEM:
        return SetItem(t, (const TVITEM*)lParam);
    case TVM_GETITEMSTATE: {
        HTREEITEM item = (HTREEITEM)wParam;
        return Valid(t, item) ? (LRESULT)(item->state & (UINT)lParam) : 0;
    }
    case TVM_GETVISIBLECOUNT:
        return PageRows(t);
    case TVM_HITTEST: {
        TVHITTESTINFO* info = (TVHITTESTINFO*)lParam;
        return info ? (LRESULT)HitTest(t, info) : 0;
    }
    case TVM_ENSUREVISIBLE: {
        HTREEITEM item = (HTREEITEM)lParam;
        if (!Valid(t, item))
            return FALSE;
        EnsureVisible(t, item);
        return TRUE;
    }
    case TVM_SORTCHILDREN: {
        HTREEITEM p = (HTREEITEM)lParam;
        p = (!p || p == TVI_ROOT) ? &t->root : p;
        if (p != &t->root && !Valid(t, p))
            return FALSE;
        SortChildren(t, p, nullptr, 0);
        return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
        const TVSORTCB* sort = (const TVSORTCB*)lParam;
        if (!sort || !sort->lpfnCompare)
            return FALSE;
        HTREEITEM p = (!sort->hParent || sort->hParent == TVI_ROOT) ? &t->root : sort->hParent;
        if (p != &t->root && !Valid(t, p))
            return FALSE;
        SortChildren(t, p, sort->lpfnCompare, sort->lParam);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
        // The height in effect is returned, also when it came from the font.
        int old = ItemHeight(t);
        // Read as signed, so 0xFFFF is -1 and returns the tree to the computed height.
        int h = (int)(short)LOWORD(wParam);
        t->itemHeight = h <= 0 ? -1 : std::min(h, 1000);
        Invalidate(t);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return ItemHeight(t);
    case TVM_SETBKCOLOR: {
        COLORREF old = t->bk == CLR_NONE ? (COLORREF)-1 : t->bk;
        t->bk = (COLORREF)lParam;
        Invalidate(t);
        return (LRESULT)old;
    }
    case TVM_GETBKCOLOR:
        return (LRESULT)(t->bk == CLR_NONE ? (COLORREF)-1 : t->bk);
    case TVM_SETTEXTCOLOR: {
        COLORREF old = t->text == CLR_NONE ? (COLORREF)-1 : t->text;
        t->text = (COLORREF)lParam;
        Invalidate(t);
        return (LRESULT)old;
    }
    case TVM_GETTEXTCOLOR:
        return (LRESULT)(t->text == CLR_NONE ? (COLORREF)-1 : t->text);
    case TVM_SETLINECOLOR: {
        COLORREF old = t->line;
        t->line = (COLORREF)lParam;
        Invalidate(t);
        return (LRESULT)old;
    }
    case TVM_GETLINECOLOR:
        return (LRESULT)t->line;
    case TVM_GETEDITCONTROL:
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

// Succeeds at once if the class is already known, so it may be called repeatedly.
BOOL RegisterTreeViewClass()
{
    WNDCLASS probe{};
    if (GetClassInfo(nullptr, WC_TREEVIEW, &probe))
        return TRUE;
    WNDCLASS wc{};
    // Without CS_DBLCLKS there would be no WM_LBUTTONDBLCLK. CS_GLOBALCLASS makes the class usable
    // by all modules of the process.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = TreeProc;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = WC_TREEVIEW;
    return RegisterClass(&wc) != 0;
}

BOOL RegisterBarClasses();

// Both registrations run even if the first fails, and the result is TRUE only if both succeed.
BOOL RegisterTreeViewAndBarClasses()
{
    BOOL tree = RegisterTreeViewClass();
    BOOL bars = RegisterBarClasses();
    return tree && bars;
}
