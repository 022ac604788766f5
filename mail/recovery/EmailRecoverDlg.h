// The stand-alone e-mail recovery dialog, until its screen is hosted here: a
// modal dialog that shows the name of the record it was opened for.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"

class CListCtrl;

class CEmailRecoverDlg : public CDialog {
public:
    explicit CEmailRecoverDlg(CWnd* parent = nullptr);

    // What the list view gives it: itself and its list control.
    CWnd* m_view = nullptr;
    CListCtrl* m_list = nullptr;
    CString m_recordName;

protected:
    BOOL OnInitDialog() override;
};
