// CTreeCtrl: the framework's wrapper of the tree view control.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/TreeViewDefs.h"

// The CImageList of a list handle for the previous-list answers: a
// temporary that never destroys the list (kept until the program ends).
CImageList* TemporaryImageList(HIMAGELIST list);

// A thin layer over the control's messages: the items and their state live in the control, and the
// class adds no fields of its own. The structure overloads of InsertItem and SetItem send the
// message; the longer argument lists fill a structure and end up there.
class CTreeCtrl : public CWnd {
public:
    using CWnd::Create;
    // A tree view child (the class is registered first).
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Takes the caller's structure as it is, including fields the other overloads cannot set, such
    // as cChildren.
    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert)
    {
        return (HTREEITEM)SendMessage(TVM_INSERTITEM, 0, (LPARAM)insert);
    }
    HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                         LPARAM lParam, HTREEITEM parent, HTREEITEM insertAfter);
    // With the defaults the item goes to the top level, after its existing siblings.
    HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM insertAfter = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item) { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)item); }
    // TVI_ROOT in place of an item stands for the whole tree.
    BOOL DeleteAllItems() { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code) { return (BOOL)SendMessage(TVM_EXPAND, code, (LPARAM)item); }

    // The code picks the relation to follow. The answer is null when there is no such item, which
    // is what ends a loop over siblings or visible items.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const
    {
        return (HTREEITEM)SendMessage(TVM_GETNEXTITEM, code, (LPARAM)item);
    }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    // Gives the first child only; the others follow through GetNextSiblingItem.
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    // The caret item is the selected one. Like the root, it belongs to the whole tree, so no
    // starting item is passed.
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    BOOL ItemHasChildren(HTREEITEM item) const;
    UINT GetCount() const { return (UINT)SendMessage(TVM_GETCOUNT, 0, 0); }
    // How many items fit in the window, not how many the tree holds.
    UINT GetVisibleCount() const { return (UINT)SendMessage(TVM_GETVISIBLECOUNT, 0, 0); }

    // The code decides what changes: the selection, the drop highlight or the scroll position.
    // Only TVGN_CARET moves the selection.
    BOOL Select(HTREEITEM item, UINT code) { return (BOOL)SendMessage(TVM_SELECTITEM, code, (LPARAM)item); }
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
    BOOL EnsureVisible(HTREEITEM item) { return (BOOL)SendMessage(TVM_ENSUREVISIBLE, 0, (LPARAM)item); }

    // The caller sets hItem and the mask first; for text it also supplies the buffer and its size.
    BOOL GetItem(TVITEM* item) const { return (BOOL)SendMessage(TVM_GETITEM, 0, (LPARAM)item); }
    BOOL SetItem(TVITEM* item) { return (BOOL)SendMessage(TVM_SETITEM, 0, (LPARAM)item); }
    BOOL SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                 LPARAM lParam);
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCSTR text);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    // The mask names the state bits asked for; test the answer against zero, since a set bit is
    // rarely 1.
    UINT GetItemState(HTREEITEM item, UINT stateMask) const
    {
        return (UINT)SendMessage(TVM_GETITEMSTATE, (WPARAM)item, (LPARAM)stateMask);
    }
    // Only bits in stateMask change: a bit set in state but absent from the mask has no effect,
    // and a bit in the mask alone is cleared.
    BOOL SetItemState(HTREEITEM item, UINT state, UINT stateMask);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
    // The check mark is a state image whose index sits in bits 12 to 15: 0x2000 >> 12 is 2,
    // checked; 0x1000 gives 1, unchecked. An item with no state image gives 0 and counts as
    // unchecked too.
    BOOL GetCheck(HTREEITEM item) const { return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2; }
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE)
    {
        // Index 2 becomes 0x2000 and index 1 becomes 0x1000. The mask covers the whole index, so
        // the old one is replaced, while bits such as TVIS_BOLD stay as they were.
        return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
    }

    HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
    // The point goes in as client coordinates of the tree; the answer is null when no item is
    // there.
    HTREEITEM HitTest(TVHITTESTINFO* info) const { return (HTREEITEM)SendMessage(TVM_HITTEST, 0, (LPARAM)info); }

    // The which value selects the normal or the state image list. The result is the shared
    // temporary for that handle, so it must not be deleted.
    CImageList* GetImageList(int which) const
    {
        return TemporaryImageList((HIMAGELIST)SendMessage(TVM_GETIMAGELIST, (WPARAM)which, 0));
    }
    // The previous list (a temporary; null for none).
    CImageList* SetImageList(CImageList* list, int which);
    UINT GetIndent() const { return (UINT)SendMessage(TVM_GETINDENT, 0, 0); }
    void SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent, 0); }
    SHORT GetItemHeight() const { return (SHORT)SendMessage(TVM_GETITEMHEIGHT, 0, 0); }
    SHORT SetItemHeight(SHORT height) { return (SHORT)SendMessage(TVM_SETITEMHEIGHT, (WPARAM)height, 0); }
    COLORREF SetBkColor(COLORREF color) { return (COLORREF)SendMessage(TVM_SETBKCOLOR, 0, (LPARAM)color); }
    // Can answer (COLORREF)-1, meaning that no colour was set and the system window colour
    // applies; check for it before using the value as a colour.
    COLORREF GetBkColor() const { return (COLORREF)SendMessage(TVM_GETBKCOLOR, 0, 0); }
    COLORREF SetTextColor(COLORREF color) { return (COLORREF)SendMessage(TVM_SETTEXTCOLOR, 0, (LPARAM)color); }
    COLORREF GetTextColor() const { return (COLORREF)SendMessage(TVM_GETTEXTCOLOR, 0, 0); }
    // CLR_DEFAULT, the default argument, puts the standard line colour back.
    COLORREF SetLineColor(COLORREF color = CLR_DEFAULT)
    {
        return (COLORREF)SendMessage(TVM_SETLINECOLOR, 0, (LPARAM)color);
    }
    // Sorts by label, and only the direct children of the item; deeper levels keep their order.
    BOOL SortChildren(HTREEITEM item) { return (BOOL)SendMessage(TVM_SORTCHILDREN, 0, (LPARAM)item); }
    // The callback receives the two items' lParam values, not their handles, so the items need
    // data that identifies them, given on insertion or by SetItemData.
    BOOL SortChildrenCB(LPTVSORTCB sort) { return (BOOL)SendMessage(TVM_SORTCHILDRENCB, 0, (LPARAM)sort); }
};
