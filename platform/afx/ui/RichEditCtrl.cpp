// CRichEditCtrl and AfxInitRichEdit2.
#include "platform/afx/ui/RichEditCtrl.h"

BOOL AfxInitRichEdit2()
{
    return winui::RegisterRichEditClass() ? TRUE : FALSE;
}

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!AfxInitRichEdit2())
        return FALSE;
    return CWnd::Create(RICHEDIT_CLASS, nullptr, style, rect, parent, id);
}
