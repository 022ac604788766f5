// CToolBarCtrl and CToolBar.
#include "platform/afx/ui/ToolBar.h"

#include <vector>

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!RegisterBarClasses())
        return FALSE;
    return CWnd::Create(TOOLBARCLASSNAME, nullptr, style, rect, parent, id);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    DWORD windowStyle = (style & (WS_CHILD | WS_VISIBLE)) | ((style & CBRS_ALIGN_BOTTOM) ? CCS_BOTTOM : CCS_TOP) |
                        TBSTYLE_FLAT;
    CRect none(0, 0, 0, 0);
    return CToolBarCtrl::Create(windowStyle | WS_CHILD, none, parent, id);
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    if (count < 0 || count > TB_MAX_BUTTONS || (count > 0 && !ids))
        return FALSE;
    while (GetButtonCount() > 0)
        DeleteButton(0);
    std::vector<TBBUTTON> buttons((size_t)count);
    int image = 0;
    for (int i = 0; i < count; i++) {
        TBBUTTON& b = buttons[(size_t)i];
        b.idCommand = (int)ids[i];
        b.iString = -1;
        if (ids[i] == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
        } else {
            b.iBitmap = image++;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = TBSTYLE_BUTTON;
        }
    }
    return AddButtons(count, buttons.data());
}
