// An edit control whose right-button press does nothing: the caret, the
// selection and the focus stay as they were.
#pragma once

#include "platform/afx/ui/Controls.h"

class CNoContextMenuEdit : public CEdit {
public:
    CNoContextMenuEdit() = default;
    ~CNoContextMenuEdit() override = default;

protected:
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
