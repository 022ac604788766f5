// CCmdUI: asks a command target whether a command is available. The target's
// ON_UPDATE_COMMAND_UI handler enables or disables the command (and may check
// it or change its text); a command nobody answers stays as it was. The item
// asked about is a menu item (m_pMenu, m_nIndex), a control or a toolbar
// button (m_pOther), or nothing (the answer is only recorded).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Menu.h"
#include "platform/afx/ui/Wnd.h"

#include <string>

// The notification code of an update query routed through OnCmdMsg; lParam
// carries the CCmdUI.
#define CN_UPDATE_COMMAND_UI ((UINT)-1)

class CCmdUI;

namespace afxcmdui {
// What an update handler's entry answers: FALSE when it asked for the query
// to go on to the next target.
BOOL Answered(LPARAM cmdUI);
} // namespace afxcmdui

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                            \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id),                                                         \
     AFX_THUNK(self->memberFxn(reinterpret_cast<CCmdUI*>(lParam)); return afxcmdui::Answered(lParam);)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                              \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast),                                                     \
     AFX_THUNK(self->memberFxn(reinterpret_cast<CCmdUI*>(lParam)); return afxcmdui::Answered(lParam);)},

// Menu messages of a window with a menu bar or a pop-up menu.
#define ON_WM_INITMENUPOPUP()                                                                                          \
    AFX_WM(WM_INITMENUPOPUP,                                                                                           \
           self->OnInitMenuPopup(CMenu::FromHandle((HMENU)wParam), (UINT)LOWORD(lParam), (BOOL)HIWORD(lParam));        \
           return TRUE;)
#define ON_WM_MENUSELECT()                                                                                             \
    AFX_WM(WM_MENUSELECT, self->OnMenuSelect((UINT)LOWORD(wParam), (UINT)HIWORD(wParam), (HMENU)lParam);              \
           return TRUE;)

class CCmdUI {
public:
    explicit CCmdUI(UINT id = 0) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    // A menu item: MF_ENABLED or MF_GRAYED | MF_DISABLED by position (a
    // pop-up's item is left alone); a window: EnableWindow.
    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    // A menu item's text (its id, state and position kept); a window's text.
    virtual void SetText(LPCSTR text);
    // The handler passes the query on to the next target of the route.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes the query to target; TRUE when a handler answered it. With
    // disableIfNoHandler an item that neither an update handler nor a
    // command handler of target's own map answers is disabled.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler = FALSE);

    // Runs the update handlers of every item of menu: plain items by their
    // ids, a sub-menu through its first item (as a frame window does); with
    // intoSubMenus the items of the sub-menus too (a dialog's own walk).
    static void UpdateMenuItems(CMenu* menu, CCmdTarget* target, BOOL disableIfNoHandler, BOOL intoSubMenus);

    UINT m_nID;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CMenu* m_pParentMenu = nullptr;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    // The last answers, also when there is no item to change.
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    CString m_text;
    BOOL m_bTextChanged = FALSE;
};
