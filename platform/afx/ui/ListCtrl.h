// CListCtrl: the framework's wrapper of the list view control.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/HeaderCtrl.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/ListViewDefs.h"

#include <memory>

struct __POSITION;
typedef __POSITION* POSITION;

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;
    using CWnd::Create;
    // A list view child (the classes are registered first).
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Columns.
    int InsertColumn(int col, const LVCOLUMN* column)
    {
        return (int)SendMessage(LVM_INSERTCOLUMN, (WPARAM)col, (LPARAM)column);
    }
    int InsertColumn(int col, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int col) { return (BOOL)SendMessage(LVM_DELETECOLUMN, (WPARAM)col, 0); }
    BOOL GetColumn(int col, LVCOLUMN* column) const
    {
        return (BOOL)SendMessage(LVM_GETCOLUMN, (WPARAM)col, (LPARAM)column);
    }
    BOOL SetColumn(int col, const LVCOLUMN* column)
    {
        return (BOOL)SendMessage(LVM_SETCOLUMN, (WPARAM)col, (LPARAM)column);
    }
    int GetColumnWidth(int col) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, (WPARAM)col, 0); }
    BOOL SetColumnWidth(int col, int width)
    {
        return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, (WPARAM)col, MAKELPARAM(width, 0));
    }
    // The header child (the permanent object when a subclass took it over).
    CHeaderCtrl* GetHeaderCtrl();

    // Items.
    int GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT, 0, 0); }
    void SetItemCount(int count) { SendMessage(LVM_SETITEMCOUNT, (WPARAM)count, 0); }
    BOOL SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL)
    {
        return (BOOL)SendMessage(LVM_SETITEMCOUNT, (WPARAM)count, (LPARAM)flags);
    }
    int InsertItem(const LVITEM* item) { return (int)SendMessage(LVM_INSERTITEM, 0, (LPARAM)item); }
    int InsertItem(int index, LPCSTR text);
    int InsertItem(int index, LPCSTR text, int image);
    int InsertItem(UINT mask, int index, LPCSTR text, UINT state, UINT stateMask, int image, LPARAM lParam);
    BOOL DeleteItem(int index) { return (BOOL)SendMessage(LVM_DELETEITEM, (WPARAM)index, 0); }
    BOOL DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS, 0, 0); }
    BOOL GetItem(LVITEM* item) const { return (BOOL)SendMessage(LVM_GETITEM, 0, (LPARAM)item); }
    BOOL SetItem(const LVITEM* item) { return (BOOL)SendMessage(LVM_SETITEM, 0, (LPARAM)item); }
    BOOL SetItemText(int index, int subItem, LPCSTR text);
    CString GetItemText(int index, int subItem) const;
    int GetItemText(int index, int subItem, LPSTR text, int length) const;
    BOOL SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    BOOL SetItemState(int index, UINT state, UINT mask);
    BOOL SetItemState(int index, LVITEM* item) { return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)item); }
    UINT GetItemState(int index, UINT mask) const
    {
        return (UINT)SendMessage(LVM_GETITEMSTATE, (WPARAM)index, (LPARAM)mask);
    }
    // The check box of a list with LVS_EX_CHECKBOXES (state image 2 is checked).
    BOOL GetCheck(int index) const { return STATEIMAGEMASKTOINDEX(GetItemState(index, LVIS_STATEIMAGEMASK)) == 2; }
    BOOL SetCheck(int index, BOOL check = TRUE)
    {
        return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    int GetNextItem(int index, int flags) const
    {
        return (int)SendMessage(LVM_GETNEXTITEM, (WPARAM)index, MAKELPARAM(flags, 0));
    }
    UINT GetSelectedCount() const { return (UINT)SendMessage(LVM_GETSELECTEDCOUNT, 0, 0); }
    POSITION GetFirstSelectedItemPosition() const;
    // The item at pos; pos moves to the next selected item (null after the last).
    int GetNextSelectedItem(POSITION& pos) const;
    int FindItem(LVFINDINFO* info, int start = -1) const
    {
        return (int)SendMessage(LVM_FINDITEM, (WPARAM)start, (LPARAM)info);
    }
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data)
    {
        return (BOOL)SendMessage(LVM_SORTITEMS, (WPARAM)data, (LPARAM)compare);
    }

    // Looks.
    DWORD GetExtendedStyle() const { return (DWORD)SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0); }
    DWORD SetExtendedStyle(DWORD style)
    {
        return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)style);
    }
    // Answers the previous list's handle.
    HIMAGELIST SetImageList(CImageList* list, int type)
    {
        return (HIMAGELIST)SendMessage(LVM_SETIMAGELIST, (WPARAM)type, (LPARAM)(list ? list->GetSafeHandle() : nullptr));
    }
    HIMAGELIST SetImageList(HIMAGELIST list, int type)
    {
        return (HIMAGELIST)SendMessage(LVM_SETIMAGELIST, (WPARAM)type, (LPARAM)list);
    }
    HIMAGELIST GetImageList(int type) const { return (HIMAGELIST)SendMessage(LVM_GETIMAGELIST, (WPARAM)type, 0); }
    BOOL SetBkColor(COLORREF color) { return (BOOL)SendMessage(LVM_SETBKCOLOR, 0, (LPARAM)color); }
    COLORREF GetBkColor() const { return (COLORREF)SendMessage(LVM_GETBKCOLOR, 0, 0); }
    BOOL SetTextColor(COLORREF color) { return (BOOL)SendMessage(LVM_SETTEXTCOLOR, 0, (LPARAM)color); }
    BOOL SetTextBkColor(COLORREF color) { return (BOOL)SendMessage(LVM_SETTEXTBKCOLOR, 0, (LPARAM)color); }
    CSize SetIconSpacing(int cx, int cy);
    int GetStringWidth(LPCSTR text) const { return (int)SendMessage(LVM_GETSTRINGWIDTH, 0, (LPARAM)text); }

    // Geometry and scrolling.
    BOOL GetItemRect(int index, LPRECT rect, UINT code) const;
    BOOL GetSubItemRect(int index, int subItem, int area, RECT& rect) const;
    int HitTest(LVHITTESTINFO* info) const { return (int)SendMessage(LVM_HITTEST, 0, (LPARAM)info); }
    int HitTest(POINT pt, UINT* flags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* info) { return (int)SendMessage(LVM_SUBITEMHITTEST, 0, (LPARAM)info); }
    BOOL EnsureVisible(int index, BOOL partialOk)
    {
        return (BOOL)SendMessage(LVM_ENSUREVISIBLE, (WPARAM)index, (LPARAM)partialOk);
    }
    BOOL Scroll(SIZE size) { return (BOOL)SendMessage(LVM_SCROLL, (WPARAM)size.cx, (LPARAM)size.cy); }
    int GetTopIndex() const { return (int)SendMessage(LVM_GETTOPINDEX, 0, 0); }
    int GetCountPerPage() const { return (int)SendMessage(LVM_GETCOUNTPERPAGE, 0, 0); }
    BOOL RedrawItems(int first, int last)
    {
        return (BOOL)SendMessage(LVM_REDRAWITEMS, (WPARAM)first, (LPARAM)last);
    }
    // Starts editing the label of item (-1 ends it); answers the edit control.
    HWND EditLabel(int index) { return (HWND)SendMessage(LVM_EDITLABEL, (WPARAM)index, 0); }
    BOOL Update(int index) { return (BOOL)SendMessage(LVM_UPDATE, (WPARAM)index, 0); }

private:
    std::unique_ptr<CHeaderCtrl> m_tempHeader;
};
