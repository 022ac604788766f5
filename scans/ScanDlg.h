// CScanDlg: what every scan dialog does the same way. Initialisation sets a
// 0 ms timer; the timer, once the window is visible, posts the dialog's
// start command; the start command records the start time and runs the scan
// on the interface thread. Each step shows the position (progress bar,
// position text, elapsed and remaining time), passes on one pending message
// and tests the cancel flag. Cancel (button, Escape, close box) only sets the
// flag. A scan that reaches the end of its range ends through OK; a stop
// ends with the cancel result.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "scans/core/ScanProgress.h"

class CScanDlg : public CDialog {
public:
    // Controls a dialog shows its state in; 0 for those it has not.
    struct Controls {
        UINT progress = 0;
        UINT position = 0;
        UINT elapsed = 0;
        UINT remaining = 0;
    };

    CScanDlg(UINT templateId, UINT_PTR timerId, UINT startCommand, CWnd* parent = nullptr);

    // The range the position moves through (for the bar and the times).
    void SetScanRange(ULONGLONG first, ULONGLONG last)
    {
        m_scanFirst = first;
        m_scanLast = last;
    }

    // What a scan core's host does (IScanHost), for the dialogs that are
    // one: the bar, the position text and the times, then the controls are
    // written; one message passed on; the flag; a message box.
    void ShowPosition(ULONGLONG position);
    void Pump();
    bool IsCancelRequested() const { return m_cancelled == 1; }
    void ShowMessage(UINT stringId);

    // One step: the position shown, one message passed on, the flag tested;
    // true when the scan is to stop.
    bool Step(ULONGLONG position);
    // The end of a scan: OK when it reached the end of its range, else the
    // cancel result.
    void EndScan(bool reachedEnd);

    int32_t m_cancelled = 0;
    CScanProgress m_times;
    CString m_positionText;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();

    // The scan itself, run by the start command.
    virtual void RunScan() = 0;
    // Clears the dialog's counters at the start (before RunScan).
    virtual void ResetCounters() {}
    // Writes the texts the dialog shows into its controls (the position and
    // the times by default).
    virtual void WriteTexts();

    Controls m_controls;
    // 0: the controls are written at every step. Otherwise at most every
    // that many milliseconds, and whenever the bar's percentage changes, so
    // a search over millions of sectors is not held up by drawing.
    DWORD m_minWriteInterval = 0;
    // True: a timer that cannot be set ends the dialog at once with the
    // cancel result; false: initialisation answers the failure.
    bool m_endWithoutTimer = false;
    ULONGLONG m_scanFirst = 0;
    ULONGLONG m_scanLast = 0;
    bool m_running = false;

private:
    int m_shownPercent = -1;
    ULONGLONG m_lastWrite = 0;
    UINT_PTR m_timerId;
    UINT m_startCommand;
    DECLARE_MESSAGE_MAP()
};
