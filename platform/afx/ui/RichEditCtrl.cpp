// CRichEditCtrl.
#include "platform/afx/ui/RichEditCtrl.h"

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!winui::RegisterRichEditClass())
        return FALSE;
    return CWnd::Create(RICHEDIT_CLASS, nullptr, style, rect, parent, id);
}
