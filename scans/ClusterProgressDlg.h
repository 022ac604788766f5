// CClusterProgressDlg: what the cluster scan dialogs (templates 155, 288 and
// 437) show the same way: the source's name (1020), the volume's size in
// clusters and megabytes (1021), the range (1033), the position (1082), the
// times (1084, 1086) and the bar (1023). Timer 5 posts the start command
// 2049. Each dialog is the host of its scan core: it answers the question
// about an unreadable cluster, says why a failed read ended the scan, and
// ends through OK at the end of the range, else with the cancel result.
#pragma once

#include "scans/ScanDlg.h"
#include "scans/core/ClusterScan.h"

#include <string>
#include <vector>

class CCorvessaDoc;
class CDiskVolume;
class CRecoveryEngine;

#define IDC_CLUSTER_SOURCE 1020
#define IDC_CLUSTER_SIZE_TEXT 1021
#define IDC_CLUSTER_PROGRESS 1023
#define IDC_CLUSTER_RANGE_TEXT 1033
#define IDC_CLUSTER_POSITION 1082
#define IDC_CLUSTER_ELAPSED 1084
#define IDC_CLUSTER_REMAINING 1086

class CClusterProgressDlg : public CScanDlg, public IClusterScanHost {
public:
    static const UINT_PTR kTimer = 5;
    static const UINT kStartCommand = 2049;

    // Set by the caller before the dialog runs.
    CCorvessaDoc* m_doc = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    ULONGLONG m_firstCluster = 0;
    ULONGLONG m_lastCluster = 0;

    CString m_sourceName;
    CString m_volumeSize;
    CString m_rangeText;
    // The list box's lines, in order.
    std::vector<std::string> m_lines;

    // IClusterScanHost.
    void ShowStep(const CClusterScanStep& step) override;
    void Pump() override { CScanDlg::Pump(); }
    bool IsCancelRequested() override { return CScanDlg::IsCancelRequested(); }
    void ShowMessage(UINT stringId) override { CScanDlg::ShowMessage(stringId); }
    void AddListLine(const std::string& line) override;
    bool AskGoOn(ULONGLONG cluster) override;
    void ShowReadFailure(ULONGLONG cluster) override;

protected:
    CClusterProgressDlg(UINT templateId, UINT listId);
    BOOL OnInitDialog() override;
    // Enter does nothing; the scan ends the dialog.
    void OnOK() override {}
    void WriteTexts() override;
    // Ends at once with the cancel result, saying why (nothing to scan).
    void EndWithNothingToScan(const char* why);

    UINT m_listId;
};
