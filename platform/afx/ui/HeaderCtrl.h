// CHeaderCtrl: the framework's wrapper of the header control.
#pragma once

#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/ListViewDefs.h"

class CHeaderCtrl : public CWnd {
public:
    using CWnd::Create;
    // A header child (the classes are registered first).
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int GetItemCount() const { return (int)SendMessage(HDM_GETITEMCOUNT, 0, 0); }
    int InsertItem(int pos, HDITEM* item) { return (int)SendMessage(HDM_INSERTITEM, (WPARAM)pos, (LPARAM)item); }
    BOOL DeleteItem(int pos) { return (BOOL)SendMessage(HDM_DELETEITEM, (WPARAM)pos, 0); }
    BOOL GetItem(int pos, HDITEM* item) const { return (BOOL)SendMessage(HDM_GETITEM, (WPARAM)pos, (LPARAM)item); }
    BOOL SetItem(int pos, HDITEM* item) { return (BOOL)SendMessage(HDM_SETITEM, (WPARAM)pos, (LPARAM)item); }
    BOOL GetItemRect(int index, LPRECT rect) const
    {
        return (BOOL)SendMessage(HDM_GETITEMRECT, (WPARAM)index, (LPARAM)rect);
    }
    BOOL Layout(HDLAYOUT* layout) { return (BOOL)SendMessage(HDM_LAYOUT, 0, (LPARAM)layout); }
    int HitTest(HDHITTESTINFO* info) { return (int)SendMessage(HDM_HITTEST, 0, (LPARAM)info); }
    int OrderToIndex(int order) const { return (int)SendMessage(HDM_ORDERTOINDEX, (WPARAM)order, 0); }
    BOOL GetOrderArray(int* array, int count) const
    {
        return (BOOL)SendMessage(HDM_GETORDERARRAY, (WPARAM)count, (LPARAM)array);
    }
    BOOL SetOrderArray(int count, int* array)
    {
        return (BOOL)SendMessage(HDM_SETORDERARRAY, (WPARAM)count, (LPARAM)array);
    }
    // Answers the previous list's handle.
    HIMAGELIST SetImageList(CImageList* list)
    {
        return (HIMAGELIST)SendMessage(HDM_SETIMAGELIST, 0, (LPARAM)(list ? list->GetSafeHandle() : nullptr));
    }
    HIMAGELIST GetImageList() const { return (HIMAGELIST)SendMessage(HDM_GETIMAGELIST, 0, 0); }
    // The header's own painting into dc (a subclass painting over it).
    void DefaultPaint(HDC dc) { CWnd::DefWindowProc(WM_PAINT, (WPARAM)dc, 0); }
    // Items with HDF_OWNERDRAW, reflected from the parent's WM_DRAWITEM.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
