// Page 230: runs the scan of the chosen task on the opened source with an
// animation, a progress bar and Cancel, then hands over to the result page.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "wizard/ScanPageBase.h"
#include "ui/BitmapStatic.h"
#include "ui/ColorControls.h"

#include <string>

class CScanProgressPage : public CScanPageBase {
public:
    explicit CScanProgressPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    LONGLONG m_lastTick = 0;
    std::string m_path;
    CBitmapStatic m_animation;
    CProgressCtrl m_progress;
    CColorStatic m_message;
    // What the last NTFS scan saw (unreadable records among them).
    NtfsScanResult m_ntfsResult;

    // The animation's next frame, at most once a second.
    void StepScanAnimation();
    // The lost-data walk's steps: the clock, the once-a-second frame and
    // percentage, one pumped message (true once cancelled).
    LONGLONG LostDataSecond();
    void LostDataShowSecond(int percent, bool changed);
    bool LostDataPump();

protected:
    void RunScan() override;
    bool Step() override;
    void FolderEntered(const std::string& path) override { m_path = path; }
    void Progress(int percent) override;
    // Carving scan of the lost-data task.
    void ScanLostData();
};
