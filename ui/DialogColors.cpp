/*
 * Answers WM_CTLCOLOR for grey dialogs by setting the DC's colours and returning a brush that the
 * caller must not delete.
 */
#include "ui/DialogColors.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/Gdi.h"

CBrush& DialogGreyBrush()
{
    // Never deleted, so the handle stays valid through static destruction.
    static CBrush* brush = new CBrush(kDialogGrey);
    return *brush;
}

HBRUSH GreyDialogCtlColor(CDC* dc, HWND control, HWND white, UINT kind)
{
    // Tested before the kind, so a white static does not turn grey.
    if (white && control == white) {
        if (dc) {
            dc->SetTextColor(RGB(0, 0, 0));
            dc->SetBkColor(RGB(255, 255, 255));
        }
        return (HBRUSH)::GetStockObject(WHITE_BRUSH);
    }
    if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        if (dc)
            dc->SetBkColor(kDialogGrey);
        return (HBRUSH)DialogGreyBrush();
    }
    return nullptr;
}
