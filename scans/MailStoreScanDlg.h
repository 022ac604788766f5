// CMailStoreScanDlg (template 288): the search of a cluster range for mail
// stores told by their content (FAT by cluster; NTFS, UDF and ISO 9660 by
// sector), one list line per store found and their count (1351).
#pragma once

#include "scans/ClusterProgressDlg.h"

#define IDC_MAILSTORESCAN_LIST 1473
#define IDC_MAILSTORESCAN_FINDS 1351

class CMailStoreScanDlg : public CClusterProgressDlg {
public:
    CMailStoreScanDlg();

    CString m_findsText;

    void ShowCounters(ULONGLONG first, ULONGLONG second) override;

protected:
    void RunScan() override;
    void ResetCounters() override { ShowCounters(0, 0); }
    void WriteTexts() override;
};
