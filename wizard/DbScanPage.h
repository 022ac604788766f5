// Page 737 of the database task. Reached from the Office file list it scans
// nothing and moves on to page 738 at once; asked by page 738 to scan, it
// runs the database page scan flow (range question, scan dialog, found
// objects recorded) for the chosen engine under its animation and bar, then
// moves on to page 738 again.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "ui/BitmapStatic.h"
#include "ui/ColorControls.h"
#include "wizard/ScanPageBase.h"

class CDbScanPage : public CScanPageBase {
public:
    static constexpr UINT IDD = 737;

    explicit CDbScanPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // The next showing of the page scans for this engine type.
    static void RequestScan(int engineType);
    // The engine of a scan asked for and not yet run; 0 for none.
    static int PendingScan();

    void SetMessageText(UINT stringId);

    CBitmapStatic m_animation;
    CProgressCtrl m_progress;
    CColorStatic m_message;

protected:
    void RunScan() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnStart();
    DECLARE_MESSAGE_MAP()

private:
    // The scan passes messages on: a second start must not run inside it.
    bool m_started = false;
};
