// CHeaderCtrl.
#include "platform/afx/ui/HeaderCtrl.h"

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!winui::RegisterListViewClasses())
        return FALSE;
    return CWnd::Create(WC_HEADER, nullptr, style, rect, parent, id);
}

LRESULT CHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_REFLECT_BASE + WM_DRAWITEM && lParam) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
