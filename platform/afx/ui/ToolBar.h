// CToolBarCtrl (the toolbar control) and CToolBar (buttons from command ids).
#pragma once

#include "platform/afx/AfxString.h"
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
    // The button under the mouse (-1 for none); SetHotItem answers the previous one.
    int GetHotItem() const { return (int)SendMessage(TB_GETHOTITEM, 0, 0); }
    int SetHotItem(int index) { return (int)SendMessage(TB_SETHOTITEM, (WPARAM)index, 0); }
    BOOL SetButtonInfo(int id, TBBUTTONINFO* info) { return SendMessage(TB_SETBUTTONINFO, (WPARAM)id, (LPARAM)info) > 0; }
    BOOL GetButtonInfo(int id, TBBUTTONINFO* info) const
    {
        return SendMessage(TB_GETBUTTONINFO, (WPARAM)id, (LPARAM)info) >= 0;
    }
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

#ifndef CBRS_GRIPPER
#define CBRS_GRIPPER 0x00400000u
#define CBRS_SIZE_DYNAMIC 0x00000004u
#define CBRS_SIZE_FIXED 0x00000002u
#endif
// The toolbar resource type: WORD version 1, button width, height, count,
// then one command id per item (0 a separator).
#define RT_TOOLBAR MAKEINTRESOURCE(241)

class CToolBar : public CToolBarCtrl {
public:
    // The idle update's timer on the bar (the layer's timers come only when
    // no other message waits) and its interval.
    static constexpr UINT_PTR kIdleUpdateTimer = 0xE8F0;
    static constexpr UINT kIdleUpdateInterval = 100;

    using CToolBarCtrl::Create;
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    using CToolBarCtrl::CreateEx;
    // controlStyle: TBSTYLE_* of the control; style: window and CBRS_* styles.
    virtual BOOL CreateEx(CWnd* parent, DWORD controlStyle = TBSTYLE_FLAT,
                          DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect borders = CRect(0, 0, 0, 0),
                          UINT id = AFX_IDW_TOOLBAR);
    // One button per id (ID_SEPARATOR: a separator), image i for the i-th button.
    BOOL SetButtons(const UINT* ids, int count);
    // The buttons of the toolbar resource, sized by it; a bitmap of the same
    // id, when there is one, gives the images. FALSE when the resource is
    // missing or damaged.
    BOOL LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCE(id)); }
    BOOL LoadToolBar(LPCSTR name);
    // The text under the button at index.
    BOOL SetButtonText(int index, LPCSTR text);
    CString GetButtonText(int index) const;
    void SetSizes(SIZE button, SIZE image);
    UINT GetItemID(int index) const;
    CToolBarCtrl& GetToolBarCtrl() { return *this; }

    // Asks target (the parent when null) through a CCmdUI for every button:
    // enabled, checked. Runs from the idle timer too.
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CImageList m_resourceImages;
};
