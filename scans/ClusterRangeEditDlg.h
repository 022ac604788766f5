// CClusterRangeEditDlg (template 447): the range of the mail-store cluster
// scan, with the mail box of the file-type groups. OK refuses every range
// outside the volume with 51250.
#pragma once

#include "scans/ClusterRangeDlgBase.h"

class CClusterRangeEditDlg : public CClusterRangeDlgBase {
public:
    static const UINT kTemplate = 447;

    explicit CClusterRangeEditDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
