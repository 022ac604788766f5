/*
 * Passes background erase messages on to the base list control unchanged.
 */
#include "ui/PlainListCtrl.h"

BEGIN_MESSAGE_MAP(CPlainListCtrl, CListCtrl)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CPlainListCtrl::OnEraseBkgnd(CDC* dc)
{
    return CListCtrl::OnEraseBkgnd(dc);
}
