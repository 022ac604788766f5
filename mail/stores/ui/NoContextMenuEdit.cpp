/*
 * Swallows right-button presses: the empty handler never calls the base class.
 */
#include "mail/stores/ui/NoContextMenuEdit.h"

BEGIN_MESSAGE_MAP(CNoContextMenuEdit, CEdit)
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CNoContextMenuEdit::OnRButtonDown(UINT, CPoint)
{
}
