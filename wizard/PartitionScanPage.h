// Page 721: opens the chosen physical drive whole and searches it for lost
// volumes (the label search's walk in the page's form) with an animation, a
// progress bar and Cancel, then hands the partitions found to the partition
// list page.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "ui/BitmapStatic.h"
#include "ui/ColorControls.h"
#include "unixfs/UnixLabelScanner.h"
#include "wizard/ScanPageBase.h"

class CPartitionList;

class CPartitionScanPage : public CScanPageBase {
public:
    static constexpr UINT IDD = 721;

    explicit CPartitionScanPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // The partition search over the whole drive into the document's list.
    void SearchDrive();
    // The walk over the opened drive with the page's steps; how it ended.
    // What was found stays in the list however it ended, and the page hands
    // it over (1028).
    LabelScanResult ScanDrive();
    // The animation's next frame when the calendar second changed.
    void StepAnimation();
    // One cylinder done: the bar, the animation, one pumped message; true
    // once cancelled.
    bool AfterCylinder(int percent);

    LONGLONG m_lastTick = 0;
    LabelScanResult m_scanResult = LABEL_SCAN_FINISHED;
    CPartitionList* m_partitions = nullptr;
    CBitmapStatic m_animation;
    CProgressCtrl m_progress;
    CColorStatic m_message;
    CSkinButton m_unused;

protected:
    void RunScan() override;
};
