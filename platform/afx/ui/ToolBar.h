// CToolBarCtrl (the toolbar control) and CToolBar (buttons from command ids).
#pragma once

#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/StatusBar.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/MenuDefs.h"

CImageList* TemporaryImageList(HIMAGELIST list);

class CToolBarCtrl : public CWnd {
public:
    using CWnd::Create;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    BOOL AddButtons(int count, const TBBUTTON* buttons)
    {
        return (BOOL)SendMessage(TB_ADDBUTTONS, count, (LPARAM)buttons);
    }
    BOOL InsertButton(int index, const TBBUTTON* button)
    {
        return (BOOL)SendMessage(TB_INSERTBUTTON, index, (LPARAM)button);
    }
    BOOL DeleteButton(int index) { return (BOOL)SendMessage(TB_DELETEBUTTON, index, 0); }
    int GetButtonCount() const { return (int)SendMessage(TB_BUTTONCOUNT, 0, 0); }
    BOOL GetButton(int index, TBBUTTON* button) const
    {
        return (BOOL)SendMessage(TB_GETBUTTON, index, (LPARAM)button);
    }
    int CommandToIndex(UINT id) const { return (int)SendMessage(TB_COMMANDTOINDEX, id, 0); }
    BOOL EnableButton(int id, BOOL enable = TRUE) { return (BOOL)SendMessage(TB_ENABLEBUTTON, id, MAKELONG(enable, 0)); }
    BOOL CheckButton(int id, BOOL check = TRUE) { return (BOOL)SendMessage(TB_CHECKBUTTON, id, MAKELONG(check, 0)); }
    BOOL PressButton(int id, BOOL press = TRUE) { return (BOOL)SendMessage(TB_PRESSBUTTON, id, MAKELONG(press, 0)); }
    BOOL HideButton(int id, BOOL hide = TRUE) { return (BOOL)SendMessage(TB_HIDEBUTTON, id, MAKELONG(hide, 0)); }
    BOOL IsButtonEnabled(int id) const { return SendMessage(TB_ISBUTTONENABLED, id, 0) == TRUE; }
    BOOL IsButtonChecked(int id) const { return SendMessage(TB_ISBUTTONCHECKED, id, 0) == TRUE; }
    BOOL SetState(int id, UINT state) { return (BOOL)SendMessage(TB_SETSTATE, id, MAKELONG(state, 0)); }
    int GetState(int id) const { return (int)SendMessage(TB_GETSTATE, id, 0); }
    BOOL GetItemRect(int index, LPRECT rect) const { return (BOOL)SendMessage(TB_GETITEMRECT, index, (LPARAM)rect); }
    BOOL SetButtonSize(SIZE size) { return (BOOL)SendMessage(TB_SETBUTTONSIZE, 0, MAKELONG(size.cx, size.cy)); }
    BOOL SetBitmapSize(SIZE size) { return (BOOL)SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(size.cx, size.cy)); }
    void AutoSize() { SendMessage(TB_AUTOSIZE, 0, 0); }
    // The previous lists (temporaries; null for none).
    CImageList* SetImageList(CImageList* list) { return Swap(TB_SETIMAGELIST, list); }
    CImageList* SetHotImageList(CImageList* list) { return Swap(TB_SETHOTIMAGELIST, list); }
    CImageList* SetDisabledImageList(CImageList* list) { return Swap(TB_SETDISABLEDIMAGELIST, list); }
    CImageList* GetImageList() const { return TemporaryImageList((HIMAGELIST)SendMessage(TB_GETIMAGELIST, 0, 0)); }

private:
    CImageList* Swap(UINT message, CImageList* list)
    {
        return TemporaryImageList(
            (HIMAGELIST)SendMessage(message, 0, (LPARAM)(list ? list->m_hImageList : nullptr)));
    }
};

class CToolBar : public CToolBarCtrl {
public:
    using CToolBarCtrl::Create;
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // One button per id (ID_SEPARATOR: a separator), image i for the i-th button.
    BOOL SetButtons(const UINT* ids, int count);
    CToolBarCtrl& GetToolBarCtrl() { return *this; }
};
