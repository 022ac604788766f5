// CClusterFileScanDlg (template 437): every cluster (FAT) or sector (NTFS,
// UDF, ISO 9660) of a chosen range handed to the document's examination;
// the list box (1473) gets no lines and the count (1351) stays 0.
#pragma once

#include "scans/ClusterProgressDlg.h"

#define IDC_FILESCAN_LIST 1473
#define IDC_FILESCAN_COUNT 1351

class CClusterFileScanDlg : public CClusterProgressDlg {
public:
    CClusterFileScanDlg();

    CString m_countText;

    void ShowCounters(ULONGLONG, ULONGLONG) override;

protected:
    void RunScan() override;
    void ResetCounters() override { ShowCounters(0, 0); }
    void WriteTexts() override;
};
