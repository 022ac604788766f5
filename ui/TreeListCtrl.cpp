/*
 * Implements a tree with columns. The native tree keeps hierarchy, icons and selection with empty
 * labels, while a row's texts, colour, weight and user value live in a CTreeListItem whose pointer
 * is the native item's lParam. The control owns these objects, so rows must be inserted, deleted
 * and moved through its methods, which keep pointer and object in step. Painting runs the native
 * tree first and draws the cells over it, with widths and alignments asked from the header, which
 * draws its own items. Sorting compares the data objects, not the native labels.
 */
#include "ui/TreeListCtrl.h"

#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/MbcsLead.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/ImageList.h"
#include "platform/winui/WinUser.h"

#include <algorithm>
#include <cstring>

namespace {

// State image indexes of the check boxes, stored by SetCheckState in the item's state bits and
// read back by GetCheckState.
const UINT kCheckedImage = 3;
const UINT kUncheckedImage = 1;
const int kBoldWeight = 700;
// Longest header text in bytes; DrawItem's buffer has one more for the terminator.
const int kHeaderTextMax = 255;

// Byte length of text with its last character (both bytes of a double-byte
// one) taken off.
int WithoutLastCharacter(const CString& text)
{
    int length = text.GetLength();
    int last = 0;
    // Walks from the front, because a second byte cannot be told from a single-byte character when
    // read backwards. For one single-byte character followed by a double-byte one the starts are 0
    // and 1, so 1 is returned. An empty text gives 0.
    for (int i = 0; i < length;) {
        last = i;
        i += (IsDBCSLeadByte((BYTE)text[i]) && i + 1 < length) ? 2 : 1;
    }
    return last;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares two runs of decimal digits by value, whatever their length.
int CompareNumbers(std::string a, std::string b)
{
    // Leading zeros would spoil the comparison by length; a run of zeros becomes empty and so
    // counts as the smallest number.
    auto strip = [](std::string& s) {
        size_t nonZero = s.find_first_not_of('0');
        s = nonZero == std::string::npos ? std::string() : s.substr(nonZero);
    };
    strip(a);
    strip(b);
    // Without leading zeros the longer run is the larger number, and runs of equal length order
    // like text. Nothing is converted to an integer, so long runs cannot overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int Sign(int value)
{
    // Cut down to -1, 0 or 1, so the sort can negate it for descending order without overflow.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

// ---- CTreeListItem ----

CTreeListItem::CTreeListItem() : m_textColor(::GetSysColor(COLOR_WINDOWTEXT)) {}

// The fields of a row stand in one string with m_separator between them. The loop skips one
// separator for each column before the wanted one: with the fields a, b and c, column 1 gives b,
// and column 3 finds no third separator and gives an empty text. A negative column is empty too.
CString CTreeListItem::GetItemText(int column) const
{
    if (column < 0)
        return CString();
    size_t start = 0;
    for (int i = 0; i < column; ++i) {
        size_t at = m_texts.find(m_separator, start);
        if (at == std::string::npos)
            return CString();
        start = at + 1;
    }
    size_t end = m_texts.find(m_separator, start);
    return CString(m_texts.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
}

// Replaces one field in place and leaves the others alone; null counts as an empty text and a
// negative column is ignored. Setting column 2 of a row that holds just the field a appends two
// separators and then the text, so column 1 exists and is empty.
void CTreeListItem::SetItemText(int column, LPCSTR text)
{
    if (column < 0)
        return;
    const char* value = text ? text : "";
    size_t start = 0;
    for (int i = 0; i < column; ++i) {
        size_t at = m_texts.find(m_separator, start);
        if (at == std::string::npos) {
            // Too few fields: separators up to field `column`, then the text.
            int missing = column - i;
            m_texts.append((size_t)missing, m_separator);
            m_texts.append(value);
            return;
        }
        start = at + 1;
    }
    size_t end = m_texts.find(m_separator, start);
    m_texts.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
}

// ---- CTreeListHeader ----

BEGIN_MESSAGE_MAP(CTreeListHeader, CHeaderCtrl)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CTreeListHeader::OnPaint()
{
    // Its destructor ends the paint and so marks the region as done; without it WM_PAINT would
    // keep coming.
    CPaintDC dc(this);
    DefaultPaint(dc.m_hDC);
}

CImageList* CTreeListHeader::SetImageList(CImageList* list)
{
    CImageList* previous = m_imageList;
    m_imageList = list;
    return previous;
}

// Remembers the image under the column's index and turns on owner drawing for that column, since
// DrawItem is what paints images. The index is kept even when the header has no window or no such
// column yet. An image of -1 means none.
void CTreeListHeader::SetItemImage(int column, int image)
{
    m_itemImages[column] = image;
    HDITEM item{};
    item.mask = HDI_FORMAT;
    if (GetSafeHwnd() && GetItem(column, &item)) {
        item.fmt |= HDF_OWNERDRAW;
        SetItem(column, &item);
    }
    if (GetSafeHwnd())
        Invalidate();
}

int CTreeListHeader::GetItemImage(int column) const
{
    auto it = m_itemImages.find(column);
    return it == m_itemImages.end() ? -1 : it->second;
}

// Scales the columns in proportion so that together they fill the parent's client width. One
// column may be left out, with its width given by the caller, or -1 for none. With 400 pixels,
// column 1 left out at 100 and the others 50 and 100 wide, the remaining 300 are shared as 100 and
// 200.
void CTreeListHeader::FitColumnsToParent(int excepted, int width)
{
    if (!m_fitToParent || !GetSafeHwnd())
        return;
    HWND parent = ::GetParent(m_hWnd);
    if (!parent)
        return;
    // Holds back painting while the widths change one by one. The early returns come before this
    // line, so the matching call below is always reached.
    SetRedraw(FALSE);
    RECT client{};
    ::GetClientRect(parent, &client);
    int available = client.right - client.left;
    if (excepted != -1)
        available -= width;
    int count = GetItemCount();
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
        if (i == excepted)
            continue;
        HDITEM item{};
        item.mask = HDI_WIDTH;
        if (GetItem(i, &item))
            sum += item.cxy;
    }
    // A sum of zero would divide by zero below, and columns that already fit are left as they are.
    if (sum > 0 && sum != available) {
        for (int i = 0; i < count; ++i) {
            if (i == excepted)
                continue;
            HDITEM item{};
            item.mask = HDI_WIDTH;
            if (!GetItem(i, &item))
                continue;
            // The product is formed in 64 bits so it cannot overflow. The division rounds down, so
            // a few pixels may stay free: three columns of 10 in 100 pixels become 33 each.
            item.cxy = (int)((long long)available * item.cxy / sum);
            SetItem(i, &item);
        }
    }
    SetRedraw(TRUE);
    Invalidate();
}

void CTreeListHeader::DrawItem(LPDRAWITEMSTRUCT draw)
{
    if (!draw || !draw->hDC)
        return;
    CDC* dc = CDC::FromHandle(draw->hDC);
    // The clip region, font and background mode set below are undone by the RestoreDC at the end,
    // as the device context belongs to the header.
    int saved = dc->SaveDC();
    RECT rect = draw->rcItem;
    dc->IntersectClipRect(&rect);
    // The item's button face, as the header paints its other items.
    RECT face = rect;
    dc->FillSolidRect(&face, ::GetSysColor(COLOR_BTNFACE));
    dc->DrawEdge(&face, (draw->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    HFONT font = GetSafeHwnd() ? (HFONT)SendMessage(WM_GETFONT, 0, 0) : nullptr;
    if (font)
        ::SelectObject(dc->m_hDC, font);
    // Two space widths, so the margins grow with the font.
    int margin = 2 * dc->GetTextExtent(" ", 1).cx;

    char text[kHeaderTextMax + 1] = "";
    HDITEM item{};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = (int)sizeof text;
    GetItem((int)draw->itemID, &item);
    // Ends the text even if it filled the whole buffer. If the query failed, the text stays empty
    // and the format left-aligned.
    text[kHeaderTextMax] = 0;

    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_NOCLIP;
    bool right = (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER)
        format |= DT_CENTER;
    else if (right)
        format |= DT_RIGHT;
    // Shifts the content a little while the item is pressed, to go with the sunken edge.
    if (draw->itemState & ODS_SELECTED) {
        rect.left += 1;
        rect.right += 1;
        rect.top += 2;
    }
    RECT textRect{rect.left + margin, rect.top, rect.right - margin, rect.bottom};
    int image = GetItemImage((int)draw->itemID);
    bool hasImage = m_imageList && m_imageList->GetSafeHandle() && image != -1;
    int imageWidth = 0, imageHeight = 0;
    if (hasImage)
        ImageList_GetIconSize(m_imageList->GetSafeHandle(), &imageWidth, &imageHeight);
    dc->SetBkMode(TRANSPARENT);
    // In a right-aligned column the image stands at the left and the text gives way to it; in the
    // others it stands near the right edge and is drawn after the text.
    if (hasImage && right) {
        m_imageList->Draw(dc, image, POINT{rect.left + margin, rect.top + margin / 3}, ILD_TRANSPARENT);
        textRect.left += margin / 2 + imageWidth;
    }
    if (textRect.right > textRect.left)
        dc->DrawText(text, -1, &textRect, format);
    if (hasImage && !right) {
        // Measures the first character, taking both bytes of a double-byte one. With a right edge
        // of 200, a margin of 8 and a first character 7 wide, the image starts at 200 - 8 - 14 =
        // 178.
        int first = text[0] ? dc->GetTextExtent(text, IsDBCSLeadByte((BYTE)text[0]) && text[1] ? 2 : 1).cx : 0;
        m_imageList->Draw(dc, image, POINT{rect.right - margin - 2 * first, rect.top + margin / 3}, ILD_TRANSPARENT);
    }
    dc->RestoreDC(saved);
}

// ---- CTreeListCtrl ----

BEGIN_MESSAGE_MAP(CTreeListCtrl, CTreeCtrl)
    ON_MESSAGE(WM_PAINT, OnPaintMessage)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
    ON_MESSAGE(WM_TREELIST_CHECK, OnCheckMessage)
END_MESSAGE_MAP()

CTreeListCtrl::CTreeListCtrl() : m_backColor(::GetSysColor(COLOR_WINDOW)) {}

// The native items hold only pointers, so their data must be freed here. After OnDestroy has run
// there is nothing left to collect.
CTreeListCtrl::~CTreeListCtrl()
{
    // The rows of a window that outlives this object, or went without a
    // WM_DESTROY here.
    if (GetSafeHwnd() && ::IsWindow(m_hWnd))
        CollectItemData(GetRootItem());
    DeleteCollectedData();
}

// Alignment is 1 for right, 2 for centred and anything else for left, the same codes
// GetColumnAlignment returns. Returns the header's index for the new column, or -1 on failure.
int CTreeListCtrl::InsertColumn(int column, LPCSTR text, int alignment, int width)
{
    HDITEM item{};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.fmt = HDF_OWNERDRAW | (alignment == 1 ? HDF_RIGHT : (alignment == 2 ? HDF_CENTER : HDF_LEFT));
    item.pszText = const_cast<LPSTR>(text ? text : "");
    // Without HDI_WIDTH the header does not read the width field, so -1 leaves the width to it.
    if (width != -1) {
        item.mask |= HDI_WIDTH;
        item.cxy = width;
    }
    int index = m_header.GetSafeHwnd() ? m_header.InsertItem(column, &item) : -1;
    // Counts only columns the header took, as painting loops over this number. It must be raised
    // before the widths are added up again.
    if (index >= 0)
        ++m_columnCount;
    RecalcColumnsWidth();
    SetBkColor(m_backColor);
    return index;
}

int CTreeListCtrl::GetColumnWidth(int column) const
{
    HDITEM item{};
    item.mask = HDI_WIDTH;
    if (!m_header.GetSafeHwnd() || !m_header.GetItem(column, &item))
        return 0;
    return item.cxy;
}

int CTreeListCtrl::GetColumnAlignment(int column) const
{
    HDITEM item{};
    item.mask = HDI_FORMAT;
    if (!m_header.GetSafeHwnd() || !m_header.GetItem(column, &item))
        return 0;
    switch (item.fmt & HDF_JUSTIFYMASK) {
    case HDF_RIGHT: return 1;
    case HDF_CENTER: return 2;
    default: return 0;
    }
}

// PaintRows takes the right edge of the rows from this sum, so it has to run again after a column
// width changes.
void CTreeListCtrl::RecalcColumnsWidth()
{
    m_totalWidth = 0;
    for (int i = 0; i < m_columnCount; ++i)
        m_totalWidth += GetColumnWidth(i);
}

// The one place where native items are made. It takes over data in every case: on success the
// pointer becomes the item's lParam, on failure the object is deleted and null returned, so
// callers must not free it.
HTREEITEM CTreeListCtrl::InsertRow(CTreeListItem* data, UINT mask, int image, int selectedImage, UINT state,
                                   UINT stateMask, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = mask | TVIF_TEXT | TVIF_PARAM;
    // The native label stays empty, because PaintRows draws the text from the data object.
    insert.item.pszText = const_cast<LPSTR>("");
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = (LPARAM)data;
    HTREEITEM item = CTreeCtrl::InsertItem(&insert);
    if (!item) {
        delete data;
        return nullptr;
    }
    ++m_itemCount;
    return item;
}

HTREEITEM CTreeListCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM after)
{
    auto* data = new CTreeListItem;
    data->SetItemText(0, text);
    return InsertRow(data, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeListCtrl::InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after)
{
    auto* data = new CTreeListItem;
    data->SetItemText(0, text);
    return InsertRow(data, TVIF_IMAGE | TVIF_SELECTEDIMAGE, image, selectedImage, 0, 0, parent, after);
}

HTREEITEM CTreeListCtrl::InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                    DWORD userValue, HTREEITEM parent, HTREEITEM after)
{
    auto* data = new CTreeListItem;
    data->SetItemText(0, text);
    data->m_userValue = userValue;
    // InsertRow sets the text and lParam bits for its own values. The lParam is taken by the data
    // pointer, which is why the user value is kept inside the data object.
    return InsertRow(data, mask & ~(UINT)(TVIF_TEXT | TVIF_PARAM), image, selectedImage, state, stateMask, parent,
                     after);
}

// Null for a null item, without a window, and for rows whose data was already collected, so
// callers must test the result.
CTreeListItem* CTreeListCtrl::GetItemData(HTREEITEM item) const
{
    if (!item || !GetSafeHwnd())
        return nullptr;
    return reinterpret_cast<CTreeListItem*>(CTreeCtrl::GetItemData(item));
}

BOOL CTreeListCtrl::SetItemText(HTREEITEM item, int column, LPCSTR text)
{
    CTreeListItem* data = GetItemData(item);
    if (!data)
        return FALSE;
    data->SetItemText(column, text);
    return TRUE;
}

CString CTreeListCtrl::GetItemText(HTREEITEM item, int column) const
{
    CTreeListItem* data = GetItemData(item);
    return data ? data->GetItemText(column) : CString();
}

BOOL CTreeListCtrl::SetItemUserValue(HTREEITEM item, DWORD value)
{
    CTreeListItem* data = GetItemData(item);
    if (!data)
        return FALSE;
    data->m_userValue = value;
    return TRUE;
}

DWORD CTreeListCtrl::GetItemUserValue(HTREEITEM item) const
{
    CTreeListItem* data = GetItemData(item);
    return data ? data->m_userValue : 0;
}

// The colour applies to column 0 of an unselected row; the other columns use the window text
// colour and a selected row the highlight colours.
BOOL CTreeListCtrl::SetItemColor(HTREEITEM item, COLORREF color, BOOL redraw)
{
    CTreeListItem* data = GetItemData(item);
    if (!data)
        return FALSE;
    data->m_textColor = color;
    if (redraw)
        Invalidate();
    return TRUE;
}

// Bold applies to all columns of the row, unlike the colour.
BOOL CTreeListCtrl::SetItemBold(HTREEITEM item, BOOL bold, BOOL redraw)
{
    CTreeListItem* data = GetItemData(item);
    if (!data)
        return FALSE;
    data->m_bold = bold;
    if (redraw)
        Invalidate();
    return TRUE;
}

// Deletes a row, everything below it and their data. A row without a data object is refused and
// stays in the tree.
BOOL CTreeListCtrl::DeleteItem(HTREEITEM item)
{
    CTreeListItem* data = GetItemData(item);
    if (!data)
        return FALSE;
    // The native deletion takes the children along: their data goes first.
    if (ItemHasChildren(item))
        DeleteChildren(item);
    // Cleared before the object goes: the native deletion sends notifications, and a handler that
    // asks for this row's data must get null, not a freed object.
    CTreeCtrl::SetItemData(item, 0);
    delete data;
    --m_itemCount;
    return CTreeCtrl::DeleteItem(item);
}

// Returns TRUE when something failed, the opposite of DeleteItem. It goes on with the remaining
// children after a failure.
BOOL CTreeListCtrl::DeleteChildren(HTREEITEM item)
{
    BOOL failed = FALSE;
    HTREEITEM child = GetChildItem(item);
    while (child) {
        // Read before the deletion, since the child's handle is no longer valid afterwards.
        HTREEITEM next = GetNextSiblingItem(child);
        if (GetChildItem(child) && DeleteChildren(child))
            failed = TRUE;
        if (!DeleteItem(child))
            failed = TRUE;
        child = next;
    }
    return failed;
}

// Moves the data pointers of the given row, its following siblings and everything below them into
// m_itemDataList. Nothing is freed yet; DeleteCollectedData does that. The stack is kept by hand,
// so a deep tree does not deepen the call stack.
void CTreeListCtrl::CollectItemData(HTREEITEM first)
{
    // Depth first: siblings in order, children after their parent.
    std::vector<HTREEITEM> stack;
    if (first)
        stack.push_back(first);
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        // The sibling is pushed before the child, so the child comes off first: for A with A1 and
        // A2, followed by B, the order is A, A1, A2, B.
        if (HTREEITEM next = GetNextSiblingItem(item))
            stack.push_back(next);
        if (HTREEITEM child = GetChildItem(item))
            stack.push_back(child);
        if (CTreeListItem* data = GetItemData(item)) {
            m_itemDataList.push_back(data);
            // The native item forgets the object, so nothing reached through the tree can use it
            // once the list is freed.
            CTreeCtrl::SetItemData(item, 0);
        }
    }
}

void CTreeListCtrl::DeleteCollectedData()
{
    for (CTreeListItem* data : m_itemDataList)
        delete data;
    m_itemDataList.clear();
}

// Collects the data while the rows can still be walked, then empties the native tree in one call
// and frees the objects last. Window updates are locked meanwhile, and the lock must be released
// before returning, because it holds for one window in the whole system.
BOOL CTreeListCtrl::DeleteAllItems()
{
    if (!GetSafeHwnd())
        return FALSE;
    ::LockWindowUpdate(m_hWnd);
    CWaitCursor wait;
    CollectItemData(GetRootItem());
    BOOL deleted = CTreeCtrl::DeleteAllItems();
    DeleteCollectedData();
    m_itemCount = 0;
    wait.Restore();
    ::LockWindowUpdate(nullptr);
    return deleted;
}

void CTreeListCtrl::OnDestroy()
{
    // The rows must be walked before the native handling removes them, so Default comes last.
    CollectItemData(GetRootItem());
    DeleteCollectedData();
    m_itemCount = 0;
    Default();
}

// Copies a single row with its icons, state and data; a row with children is refused with null.
// The copy gets a data object of its own, so each row can be deleted independently.
HTREEITEM CTreeListCtrl::CopyItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after)
{
    if (!item || ItemHasChildren(item))
        return nullptr;
    TVITEM native{};
    native.hItem = item;
    native.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    // Asks for every state bit. The same mask goes into the new item, so the check box image and
    // the other states come along.
    native.stateMask = 0xFFFFFFFFu;
    if (!GetItem(&native))
        return nullptr;
    CTreeListItem* source = GetItemData(item);
    auto* data = source ? new CTreeListItem(*source) : new CTreeListItem;
    return InsertRow(data, TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, native.iImage, native.iSelectedImage,
                     native.state, native.stateMask, newParent, after);
}

HTREEITEM CTreeListCtrl::MoveItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after)
{
    // A row cannot go under or after itself once it is deleted.
    if (!item || ItemHasChildren(item) || newParent == item || after == item)
        return nullptr;
    // Icons, state and data are copied before the deletion, which frees the source object and ends
    // the old handle. The moved row has a new handle, the one returned.
    TVITEM native{};
    native.hItem = item;
    native.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    native.stateMask = 0xFFFFFFFFu;
    if (!GetItem(&native))
        return nullptr;
    CTreeListItem* source = GetItemData(item);
    auto* data = source ? new CTreeListItem(*source) : new CTreeListItem;
    // The class's own DeleteItem refuses a row without data, so such a row goes straight to the
    // native one.
    if (source)
        DeleteItem(item);
    else
        CTreeCtrl::DeleteItem(item);
    return InsertRow(data, TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, native.iImage, native.iSelectedImage,
                     native.state, native.stateMask, newParent, after);
}

// Orders texts by the number in them: file9 comes before file10, where plain text order would put
// file10 first. Only the first run of digits counts, and only if the text before it is the same in
// both; otherwise the whole texts are compared without regard to case. Without a sort order it
// compares column 0 ascending.
int CALLBACK CTreeListCtrl::CompareTreeListItems(LPARAM first, LPARAM second, LPARAM sortData)
{
    const auto* order = reinterpret_cast<const SortOrder*>(sortData);
    const auto* a = reinterpret_cast<const CTreeListItem*>(first);
    const auto* b = reinterpret_cast<const CTreeListItem*>(second);
    int column = order ? order->column : 0;
    CString textA = a ? a->GetItemText(column) : CString();
    CString textB = b ? b->GetItemText(column) : CString();
    std::string sa = (const char*)textA, sb = (const char*)textB;
    // Splits at the first digit: a12b3 gives the prefix a and the number 12. A text without digits
    // is all prefix with an empty number.
    auto split = [](const std::string& s, std::string& prefix, std::string& number) {
        size_t digit = s.find_first_of("0123456789");
        if (digit == std::string::npos) {
            prefix = s;
            number.clear();
            return;
        }
        prefix = s.substr(0, digit);
        size_t end = digit;
        while (end < s.size() && IsDigit(s[end]))
            ++end;
        number = s.substr(digit, end - digit);
    };
    std::string prefixA, numberA, prefixB, numberB;
    split(sa, prefixA, numberA);
    split(sb, prefixB, numberB);
    int result;
    if (numberA.empty() && numberB.empty())
        result = Sign(textA.CompareNoCase(textB));
    else if (prefixA != prefixB)
        result = Sign(textA.CompareNoCase(textB));
    else {
        result = CompareNumbers(numberA, numberB);
        // Equal values such as 7 and 007 are told apart by the whole text. A missing number counts
        // as zero here, so file sorts before file3.
        if (result == 0)
            result = Sign(textA.CompareNoCase(textB));
    }
    if (order && !order->ascending)
        result = -result;
    return result;
}

BOOL CTreeListCtrl::SortChildren(int column, BOOL ascending, HTREEITEM parent)
{
    // May live on the stack, because the native sort is finished when SortChildrenCB returns. The
    // lParams it hands to the comparison are the rows' data pointers.
    SortOrder order{column, ascending};
    TVSORTCB sort{};
    sort.hParent = parent;
    sort.lpfnCompare = &CTreeListCtrl::CompareTreeListItems;
    sort.lParam = (LPARAM)&order;
    return SortChildrenCB(&sort);
}

void CTreeListCtrl::ExpandAll()
{
    ExpandSiblings(GetRootItem());
}

// Goes through the given row and the siblings after it, without going down into their children.
void CTreeListCtrl::ExpandSiblings(HTREEITEM item)
{
    for (; item; item = GetNextSiblingItem(item))
        if (ItemHasChildren(item))
            Expand(item, TVE_EXPAND);
}

// Visits every row in the same order as CollectItemData. With null no row matches and all are
// unchecked.
void CTreeListCtrl::CheckOnly(HTREEITEM only)
{
    std::vector<HTREEITEM> stack;
    if (HTREEITEM root = GetRootItem())
        stack.push_back(root);
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        if (HTREEITEM next = GetNextSiblingItem(item))
            stack.push_back(next);
        if (HTREEITEM child = GetChildItem(item))
            stack.push_back(child);
        SetCheck(item, item == only);
    }
}

BOOL CTreeListCtrl::SetCheckState(HTREEITEM item, BOOL checked)
{
    // The state image index sits in bits 12 to 15 of the state: index 3 becomes 0x3000. The mask
    // leaves the selection and expansion bits alone.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(checked ? kCheckedImage : kUncheckedImage), TVIS_STATEIMAGEMASK);
}

int CTreeListCtrl::GetCheckState(HTREEITEM item) const
{
    return (int)(GetItemState(item, TVIS_STATEIMAGEMASK) >> 12);
}

// The colour is remembered even without a window, and InsertColumn hands it to the native tree
// again later.
COLORREF CTreeListCtrl::SetBkColor(COLORREF color)
{
    m_backColor = color;
    return GetSafeHwnd() ? CTreeCtrl::SetBkColor(color) : color;
}

// Takes the first line off the text and returns it. Without a carriage return the result is empty
// and the text unchanged, so the last line stays with the caller.
CString CTreeListCtrl::TakeLine(CString& text)
{
    int at = text.Find('\r');
    if (at < 0)
        return CString();
    CString line = text.Left(at);
    // Skips the carriage return and the line feed after it: for ab, the two line-end bytes and cd,
    // 6 - 2 - 2 leaves the last two characters. A text ending at the break leaves nothing.
    int rest = text.GetLength() - at - 2;
    text = rest > 0 ? text.Right(rest) : CString();
    return line;
}

// Counts the space right of the label and the indent as part of the row, but not the expand
// button. The item is written even when the result is false.
bool CTreeListCtrl::HitsItem(CPoint point, HTREEITEM* item) const
{
    UINT flags = 0;
    *item = HitTest(point, &flags);
    return (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)) != 0;
}

void CTreeListCtrl::OnLButtonDown(UINT, CPoint point)
{
    // The cells of the further columns lie right of the native label, so the row is selected here
    // before the native handling sees the click.
    HTREEITEM item = nullptr;
    if (HitsItem(point, &item) && item)
        SelectItem(item);
    Default();
}

void CTreeListCtrl::OnRButtonDown(UINT, CPoint point)
{
    HTREEITEM item = nullptr;
    if (HitsItem(point, &item) && item)
        SelectItem(item);
    Default();
}

void CTreeListCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    // The native handling (expanding) does not run.
    HTREEITEM item = nullptr;
    if (!HitsItem(point, &item))
        return;
    SetFocus();
    if (!item)
        return;
    // Default is not called, so the parent is sent its double-click notification here, once the
    // focus is on the tree.
    NMHDR notify{};
    notify.hwndFrom = m_hWnd;
    notify.idFrom = (UINT_PTR)GetDlgCtrlID();
    notify.code = NM_DBLCLK;
    ::SendMessage(::GetParent(m_hWnd), WM_NOTIFY, (WPARAM)notify.idFrom, (LPARAM)&notify);
}

BOOL CTreeListCtrl::OnClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    // The notification carries no position, so it is taken from the message, in screen
    // coordinates. The signed macros keep it right on a monitor left of or above the main one.
    DWORD position = ::GetMessagePos();
    POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ::ScreenToClient(m_hWnd, &point);
    UINT flags = 0;
    HTREEITEM item = HitTest(CPoint(point.x, point.y), &flags);
    // Posted rather than done at once, so the state changes after the tree has finished handling
    // the click. Returning FALSE lets the parent see the notification too.
    if (item && (flags & TVHT_ONITEMSTATEICON))
        PostMessage(WM_TREELIST_CHECK, 0, (LPARAM)item);
    return FALSE;
}

LRESULT CTreeListCtrl::OnCheckMessage(WPARAM, LPARAM lParam)
{
    auto item = (HTREEITEM)lParam;
    // Any state image other than the checked one turns into checked, and the checked one into
    // unchecked.
    if (m_checkToggle && item)
        SetCheckState(item, GetCheckState(item) != (int)kCheckedImage);
    // Flipped by each message whether or not it changed a box, so of two messages in a row one
    // acts and the other is passed over.
    m_checkToggle = !m_checkToggle;
    return 0;
}

// Shortens the text until it fits the column less 8 pixels, taking whole characters so a
// double-byte one is never split. If nothing fits the result is empty.
CString CTreeListCtrl::FitColumnText(CDC* dc, CString text, int width)
{
    bool dropped = false;
    while (!text.IsEmpty() && dc->GetTextExtent(text).cx > width - 8) {
        text = text.Left(WithoutLastCharacter(text));
        dropped = true;
    }
    // One more character makes room for the dots: if ABCDEFGH fits only as ABCDEF, the result is
    // ABCDE with three dots. If a single character was left, only the dots remain.
    if (dropped && !text.IsEmpty()) {
        text = text.Left(WithoutLastCharacter(text));
        text += "...";
    }
    return text;
}

void CTreeListCtrl::DrawColumnText(CDC* dc, const RECT& cell, int width, CString text, int alignment)
{
    text = FitColumnText(dc, text, width);
    // Ends 4 pixels before the column does, which keeps right-aligned text off the grid line.
    RECT rect{cell.left, cell.top, cell.left + width - 4, cell.bottom};
    if (text.IsEmpty() || rect.right <= rect.left)
        return;
    UINT format = DT_SINGLELINE | DT_VCENTER | (alignment == 1 ? DT_RIGHT : (alignment == 2 ? DT_CENTER : DT_LEFT));
    dc->DrawText(text, &rect, format);
}

LRESULT CTreeListCtrl::OnPaintMessage(WPARAM wParam, LPARAM)
{
    // Into the device context given, as the native tree paints, or the paint one.
    if (wParam) {
        CDC* dc = CDC::FromHandle((HDC)wParam);
        PaintAll(dc);
        return 0;
    }
    // Needed for a normal paint, as its begin and end mark the region as painted; the branch above
    // draws into a context whose owner sees to that.
    CPaintDC dc(this);
    PaintAll(&dc);
    return 0;
}

void CTreeListCtrl::PaintAll(CDC* dc)
{
    // The native tree draws lines, buttons and icons; its labels are empty.
    dc->SetTextColor(m_backColor);
    // Must come first: PaintRows erases and draws over what the native tree leaves here.
    CTreeCtrl::DefWindowProc(WM_PAINT, (WPARAM)dc->m_hDC, 0);
    PaintRows(dc);
}

void CTreeListCtrl::PaintRows(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    int firstWidth = GetColumnWidth(0);
    int total = m_totalWidth;
    // The tree counts only rows that are fully visible; one more covers a row cut off at the
    // bottom.
    UINT rows = GetVisibleCount() + 1;
    LOGBRUSH gridBrush{(UINT)m_gridStyle, m_gridColor, HS_CROSS};
    CBrush grid;
    grid.CreateBrushIndirect(&gridBrush);

    // Rows start at their label, so the native lines and icons to its left survive. With several
    // columns the start is capped at the end of column 0, so a deeply indented row still has its
    // other cells painted.
    auto rowLeft = [&](const RECT& label) { return m_columnCount == 1 ? label.left : std::min<int>(label.left, firstWidth); };

    // Erase what lies right of column 0 and every row's cells.
    RECT right{firstWidth, 1, client.right, client.bottom};
    dc->FillSolidRect(&right, m_backColor);
    HTREEITEM item = GetFirstVisibleItem();
    // All rows are erased before any text is drawn, because a row's upper grid line lies one pixel
    // inside the row above.
    for (UINT n = 0; item && n < rows; ++n, item = GetNextVisibleItem(item)) {
        RECT label{}, full{};
        GetItemRect(item, &label, TRUE);
        GetItemRect(item, &full, FALSE);
        RECT row{rowLeft(label), full.top, total, full.bottom};
        dc->FillSolidRect(&row, m_backColor);
        if (m_gridLines) {
            RECT top{0, full.top - 1, total, full.top};
            RECT bottom{0, full.bottom - 1, total, full.bottom};
            dc->FillRect(&top, &grid);
            dc->FillRect(&bottom, &grid);
        }
    }

    LOGFONT description{};
    // Null means the control was given no font, so the default GUI font serves as the model. The
    // bold font is the same description with only its weight changed.
    HFONT controlFont = (HFONT)SendMessage(WM_GETFONT, 0, 0);
    if (!controlFont)
        controlFont = (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
    ::GetObject(controlFont, sizeof description, &description);
    CFont normal, bold;
    normal.CreateFontIndirect(&description);
    description.lfWeight = kBoldWeight;
    bold.CreateFontIndirect(&description);
    CFont* previous = dc->SelectObject(&normal);

    item = GetFirstVisibleItem();
    for (UINT n = 0; item && n < rows; ++n, item = GetNextVisibleItem(item)) {
        RECT label{}, full{};
        GetItemRect(item, &label, TRUE);
        GetItemRect(item, &full, FALSE);
        int left = rowLeft(label);
        RECT row{left, full.top, total, full.bottom};
        CTreeListItem* data = GetItemData(item);
        UINT state = GetItemState(item, TVIS_SELECTED | TVIS_DROPHILITED);
        // A row under a drag counts as selected, so the drop target shows in the highlight
        // colours.
        bool selected = (state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0;
        COLORREF firstColor, otherColor;
        if (selected) {
            dc->FillSolidRect(&row, ::GetSysColor(COLOR_HIGHLIGHT));
            dc->DrawFocusRect(&row);
            dc->SetBkColor(::GetSysColor(COLOR_HIGHLIGHT));
            firstColor = otherColor = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else {
            dc->SetBkMode(TRANSPARENT);
            dc->SetBkColor(m_backColor);
            firstColor = data ? data->m_textColor : ::GetSysColor(COLOR_WINDOWTEXT);
            otherColor = ::GetSysColor(COLOR_WINDOWTEXT);
        }
        if (data && data->m_bold)
            dc->SelectObject(&bold);
        dc->SetTextColor(firstColor);
        RECT cell{left + 2, full.top, firstWidth, full.bottom};
        // The text starts 2 pixels into the cell and loses that much width. For a label at or past
        // the end of column 0 the width is -2, so the text is cut to nothing and not drawn.
        DrawColumnText(dc, cell, firstWidth - left - 2, GetItemText(item, 0), GetColumnAlignment(0));
        dc->SetTextColor(otherColor);
        // The further columns follow one another from the end of column 0, whatever the row's
        // indent.
        int x = firstWidth;
        for (int i = 1; i < m_columnCount; ++i) {
            int width = GetColumnWidth(i);
            RECT c{x, full.top, x + width, full.bottom};
            DrawColumnText(dc, c, width, GetItemText(item, i), GetColumnAlignment(i));
            x += width;
        }
        // Takes the bold font back out, so the next row starts with the normal one.
        dc->SelectObject(&normal);
    }
    // Both fonts are destroyed on return, so neither may stay selected in the caller's device
    // context.
    dc->SelectObject(previous);

    // Column lines come last, over the row fills, on the last pixel of each column and down the
    // full client height, also below the last row.
    if (m_gridLines) {
        int x = 0;
        for (int j = 0; j < m_columnCount; ++j) {
            x += GetColumnWidth(j);
            RECT line{x - 1, 0, x, client.bottom};
            dc->FillRect(&line, &grid);
        }
    }
}
