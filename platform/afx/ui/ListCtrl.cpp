// CListCtrl.
#include "platform/afx/ui/ListCtrl.h"

#include <vector>

CListCtrl::CListCtrl() = default;

CListCtrl::~CListCtrl()
{
    if (m_tempHeader)
        m_tempHeader->m_hWnd = nullptr; // never attached: nothing to destroy
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!winui::RegisterListViewClasses())
        return FALSE;
    return CWnd::Create(WC_LISTVIEW, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCSTR heading, int format, int width, int subItem)
{
    LVCOLUMN c{};
    c.mask = LVCF_FMT | LVCF_TEXT;
    c.fmt = format;
    c.pszText = const_cast<LPSTR>(heading ? heading : "");
    if (width >= 0) {
        c.mask |= LVCF_WIDTH;
        c.cx = width;
    }
    if (subItem >= 0) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = subItem;
    }
    return InsertColumn(col, &c);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl()
{
    HWND h = (HWND)SendMessage(LVM_GETHEADER, 0, 0);
    if (!h)
        return nullptr;
    if (auto* permanent = dynamic_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(h)))
        return permanent;
    if (!m_tempHeader)
        m_tempHeader = std::make_unique<CHeaderCtrl>();
    m_tempHeader->m_hWnd = h;
    return m_tempHeader.get();
}

int CListCtrl::InsertItem(int index, LPCSTR text)
{
    return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int index, LPCSTR text, int image)
{
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
}

int CListCtrl::InsertItem(UINT mask, int index, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM lParam)
{
    LVITEM it{};
    it.mask = mask;
    it.iItem = index;
    it.pszText = const_cast<LPSTR>(text);
    it.state = state;
    it.stateMask = stateMask;
    it.iImage = image;
    it.lParam = lParam;
    return InsertItem(&it);
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCSTR text)
{
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = const_cast<LPSTR>(text);
    return (BOOL)SendMessage(LVM_SETITEMTEXT, (WPARAM)index, (LPARAM)&it);
}

CString CListCtrl::GetItemText(int index, int subItem) const
{
    std::vector<char> buffer(1024);
    GetItemText(index, subItem, buffer.data(), (int)buffer.size());
    return CString(buffer.data());
}

int CListCtrl::GetItemText(int index, int subItem, LPSTR text, int length) const
{
    if (!text || length <= 0)
        return 0;
    text[0] = 0;
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = text;
    it.cchTextMax = length;
    return (int)SendMessage(LVM_GETITEMTEXT, (WPARAM)index, (LPARAM)&it);
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data)
{
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = index;
    it.lParam = (LPARAM)data;
    return SetItem(&it);
}

DWORD_PTR CListCtrl::GetItemData(int index) const
{
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = index;
    return GetItem(&it) ? (DWORD_PTR)it.lParam : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    LVITEM it{};
    it.state = state;
    it.stateMask = mask;
    return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)&it);
}

// Positions are the item index plus one (null ends).
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    int i = GetNextItem(-1, LVNI_SELECTED);
    return i < 0 ? nullptr : reinterpret_cast<POSITION>((INT_PTR)i + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    int i = (int)(reinterpret_cast<INT_PTR>(pos) - 1);
    int next = GetNextItem(i, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>((INT_PTR)next + 1);
    return i;
}

CSize CListCtrl::SetIconSpacing(int cx, int cy)
{
    DWORD old = (DWORD)SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(cx, cy));
    CSize size;
    size.cx = LOWORD(old);
    size.cy = HIWORD(old);
    return size;
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const
{
    if (!rect)
        return FALSE;
    rect->left = (LONG)code;
    return (BOOL)SendMessage(LVM_GETITEMRECT, (WPARAM)index, (LPARAM)rect);
}

BOOL CListCtrl::GetSubItemRect(int index, int subItem, int area, RECT& rect) const
{
    rect.top = subItem;
    rect.left = area;
    return (BOOL)SendMessage(LVM_GETSUBITEMRECT, (WPARAM)index, (LPARAM)&rect);
}

int CListCtrl::HitTest(POINT pt, UINT* flags) const
{
    LVHITTESTINFO h{};
    h.pt = pt;
    int r = HitTest(&h);
    if (flags)
        *flags = h.flags;
    return r;
}
