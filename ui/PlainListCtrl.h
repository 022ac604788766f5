// A list control that leaves background erasing to the standard processing.
#pragma once

#include "platform/afx/ui/ListCtrl.h"

class CPlainListCtrl : public CListCtrl {
protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
