#include "ui/DialogColors.h"

CBrush& DialogGreyBrush()
{
    static CBrush* brush = new CBrush(kDialogGrey);
    return *brush;
}
