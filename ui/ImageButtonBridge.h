// The image button of the toolkit for the pickers and the save dialogs.
// Until ui/ImageButton.h is in the tree, a plain push button with the same
// calls stands in (it draws no icon and keeps the standard look).
#pragma once

#if __has_include("ui/ImageButton.h")
#include "ui/ImageButton.h"
#else
#include "platform/afx/ui/Controls.h"

class CImageButton : public CButton {
public:
    int SetIconIds(int, int, int, int) { return 0; }
    int SetBkColor(COLORREF, BOOL = TRUE) { return 0; }
    int SetFlat(BOOL, BOOL = TRUE) { return 0; }
};
#endif
