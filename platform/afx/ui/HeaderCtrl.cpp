// CHeaderCtrl.
#include "platform/afx/ui/HeaderCtrl.h"

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!winui::RegisterListViewClasses())
        return FALSE;
    return CWnd::Create(WC_HEADER, nullptr, style, rect, parent, id);
}
