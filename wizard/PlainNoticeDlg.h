// A plain notice with an OK button; nothing of its own beyond its template.
#pragma once

#include "platform/afx/ui/Dialog.h"

class CPlainNoticeDlg : public CDialog {
public:
    explicit CPlainNoticeDlg(CWnd* parent = nullptr);
};
