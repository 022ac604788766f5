// Shown while more than 1,000 rows are inserted one by one (the list view's
// mode for old common controls): a progress bar, and Cancel, which stops
// the fill after the current row and keeps the rows so far.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaView;

class CListFillProgressDlg : public CDialog {
public:
    static const UINT kFillCommand = 1098;
    static const UINT_PTR kStartTimer = 5;

    explicit CListFillProgressDlg(CCorvessaView* view, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Cancel only asks the fill to stop.
    void OnCancel() override { m_cancelled = 1; }

    CCorvessaView* m_view;
    CProgressCtrl m_progress;
    int m_cancelled = 0;
    int m_inserted = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnFill();
    DECLARE_MESSAGE_MAP()
};
