// CClusterScanRangeDlg: the cluster range question before a scan (template
// 152). Until the whole dialog is built, a least one: it shows the volume's
// whole range (FAT: clusters 2 to the cluster count + 1; other volumes:
// sectors 0 to the last), OK hands that range to the flow and Cancel ends
// it. It registers itself in the dialog interface.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Prompt.h"

#define IDC_SCAN_RANGE_FIRST 1040
#define IDC_SCAN_RANGE_LAST 1041

class CClusterScanRangeDlg : public CDialog {
public:
    static const UINT kTemplate = 152;

    CClusterScanRangeDlg(ULONGLONG first, ULONGLONG last, CWnd* parent = nullptr);

    ULONGLONG m_first;
    ULONGLONG m_last;

protected:
    BOOL OnInitDialog() override;
};

class CClusterScanRangeDialogs : public CChainedDialogFactory {
public:
    // request.first and request.last: the range offered, and the one chosen.
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// The program's one range question, installed at start-up.
void InstallClusterScanRangeDialog();
