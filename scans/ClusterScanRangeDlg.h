// CClusterScanRangeDlg (template 152): the range of the cluster, lost-file
// and database page scans, and the file-type groups the recognisers apply.
// OK checks the range (51250, 51342, 51343, 51714) and sets the document's
// options; a timer 1890 ends it as OK. CClusterScanRangeDialogs runs it and
// the mail-store range dialog (447) from the dialog interface.
#pragma once

#include "platform/win32/Prompt.h"
#include "scans/ClusterRangeDlgBase.h"

#define IDT_CLUSTER_RANGE_OK 1890

class CClusterScanRangeDlg : public CClusterRangeDlgBase {
public:
    static const UINT kTemplate = 152;

    explicit CClusterScanRangeDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnChooseTypesClicked();
    afx_msg void OnTimer(UINT_PTR id);

    // 1603, 1604 and 1605 follow 1606.
    void EnableGroupBoxes(bool enable);
    DECLARE_MESSAGE_MAP()
};

class CClusterScanRangeDialogs : public CChainedDialogFactory {
public:
    // request.document, engine, volume: what the dialog works on;
    // request.first and request.last: the range chosen.
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// The range dialogs, installed at start-up.
void InstallClusterScanRangeDialog();
