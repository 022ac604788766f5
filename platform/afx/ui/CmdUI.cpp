#include "platform/afx/ui/CmdUI.h"

namespace afxcmdui {

BOOL Answered(LPARAM cmdUI)
{
    auto* ui = reinterpret_cast<CCmdUI*>(cmdUI);
    return ui && !ui->m_bContinueRouting;
}

} // namespace afxcmdui

namespace {

// Pop-ups nested deeper are not walked.
constexpr int kMaxMenuDepth = 16;

void UpdateLevel(CMenu* menu, CCmdTarget* target, BOOL disableIfNoHandler, BOOL intoSubMenus, int depth)
{
    if (!menu || !menu->m_hMenu || depth > kMaxMenuDepth)
        return;
    CCmdUI state;
    state.m_pMenu = menu;
    state.m_nIndexMax = menu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = menu->GetMenuItemID((int)state.m_nIndex);
        if (state.m_nID == 0)
            continue; // a separator
        if (state.m_nID == (UINT)-1) {
            CMenu* sub = menu->GetSubMenu((int)state.m_nIndex);
            if (!sub)
                continue;
            if (intoSubMenus)
                UpdateLevel(sub, target, disableIfNoHandler, intoSubMenus, depth + 1);
            state.m_pSubMenu = sub;
            state.m_nID = sub->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == (UINT)-1)
                continue;
            state.DoUpdate(target, FALSE); // a pop-up is never disabled for want of a handler
        } else {
            state.m_pSubMenu = nullptr;
            state.DoUpdate(target, disableIfNoHandler && state.m_nID < 0xF000);
        }
        // A handler may have removed or added items.
        const UINT count = menu->GetMenuItemCount();
        if (count < state.m_nIndexMax) {
            const UINT removed = state.m_nIndexMax - count;
            state.m_nIndex = state.m_nIndex >= removed ? state.m_nIndex - removed : 0;
            while (state.m_nIndex < count && menu->GetMenuItemID((int)state.m_nIndex) == state.m_nID)
                state.m_nIndex++;
        }
        state.m_nIndexMax = count;
    }
}

} // namespace

void CCmdUI::Enable(BOOL on)
{
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
    if (m_pMenu) {
        if (m_pSubMenu)
            return; // a pop-up's item is not changed through its first item
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
        return;
    }
    if (m_pOther) {
        if (!on && ::GetFocus() == m_pOther->m_hWnd)
            if (CWnd* parent = m_pOther->GetParent())
                parent->SendMessage(WM_NEXTDLGCTL, 0, FALSE);
        m_pOther->EnableWindow(on);
    }
}

void CCmdUI::SetCheck(int check)
{
    m_nCheck = check;
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
        return;
    }
    if (m_pOther)
        m_pOther->SendMessage(BM_SETCHECK, (WPARAM)check, 0);
}

void CCmdUI::SetText(LPCSTR text)
{
    m_text = text ? text : "";
    m_bTextChanged = TRUE;
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        const UINT state =
            m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & ~(MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_POPUP);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & 0xFFu), m_nID, m_text);
        return;
    }
    if (m_pOther)
        m_pOther->SetWindowText(m_text);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!target)
        return FALSE;
    m_bEnableChanged = FALSE;
    m_bContinueRouting = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, (int)CN_UPDATE_COMMAND_UI, 0, reinterpret_cast<LPARAM>(this));
    if (m_bContinueRouting)
        handled = FALSE;
    if (!handled && disableIfNoHandler && !m_bEnableChanged && !target->FindEntry(WM_COMMAND, 0, m_nID))
        Enable(FALSE);
    return handled;
}

void CCmdUI::UpdateMenuItems(CMenu* menu, CCmdTarget* target, BOOL disableIfNoHandler, BOOL intoSubMenus)
{
    UpdateLevel(menu, target, disableIfNoHandler, intoSubMenus, 0);
}
