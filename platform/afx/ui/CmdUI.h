// CCmdUI: asks a command target whether a command is available. The target's
// ON_UPDATE_COMMAND_UI handler enables or disables the command (and may check
// it); a command nobody answers stays as it was.
#pragma once

#include "platform/afx/ui/Wnd.h"

#include <string>

// The notification code of an update query routed through OnCmdMsg; lParam
// carries the CCmdUI.
#define CN_UPDATE_COMMAND_UI ((UINT)-1)

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                            \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id),                                                         \
     AFX_THUNK(self->memberFxn(reinterpret_cast<CCmdUI*>(lParam)); return TRUE;)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                              \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast),                                                     \
     AFX_THUNK(self->memberFxn(reinterpret_cast<CCmdUI*>(lParam)); return TRUE;)},

class CCmdUI {
public:
    explicit CCmdUI(UINT id = 0) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE)
    {
        m_bEnabled = on;
        m_bEnableChanged = TRUE;
    }
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    virtual void SetText(LPCSTR text) { m_text = text ? text : ""; }

    // Routes the query to target; TRUE when a handler answered it.
    BOOL DoUpdate(CCmdTarget* target)
    {
        return target && target->OnCmdMsg(m_nID, (int)CN_UPDATE_COMMAND_UI, 0, reinterpret_cast<LPARAM>(this));
    }

    UINT m_nID;
    BOOL m_bEnabled = TRUE;
    BOOL m_bEnableChanged = FALSE;
    int m_nCheck = 0;
    std::string m_text;
};
