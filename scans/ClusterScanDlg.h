// CClusterScanDlg (template 155): the cluster scan of a chosen range beyond
// the folder tree, by the volume's file system (lost folder trees on FAT,
// file records on NTFS, UDF and ISO 9660, inodes on UNIX volumes, files by
// their signatures elsewhere). Two counters (folders seen and walked, or
// finds and records) and a list of the folders walked or records found.
#pragma once

#include "scans/ClusterProgressDlg.h"

#define IDC_CLUSTERSCAN_LIST 1075
#define IDC_CLUSTERSCAN_LABEL 1079
#define IDC_CLUSTERSCAN_WALKED 1073
#define IDC_CLUSTERSCAN_SEEN 1039
#define IDC_CLUSTERSCAN_LABEL2 1553
#define IDC_CLUSTERSCAN_IMAGE 1608

class CClusterScanDlg : public CClusterProgressDlg {
public:
    CClusterScanDlg();

    CString m_scanLabel;
    CString m_walkedText;
    CString m_seenText;
    CString m_scanLabel2;
    int m_firstPaint = 0;
    int m_pathWidth = 50;
    // Folder trees the last run found.
    ULONGLONG m_trees = 0;

    void ShowCounters(ULONGLONG first, ULONGLONG second) override;

protected:
    BOOL OnInitDialog() override;
    void RunScan() override;
    void ResetCounters() override;
    void WriteTexts() override;
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
