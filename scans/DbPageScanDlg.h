// CDbPageScanDlg (template 270): the progress dialog the database page scans
// run in over a cluster range (timer 5, start command 2049). The page scan
// of the document's database engine sets the counters 1299 and 1297, the
// position, the times and the bar through the dialog, pumps and tests the
// cancel flag; its result ends the dialog. An engine code without a page
// scan ends it at once with the cancel result.
#pragma once

#include "database/scan/DbPageScan.h"
#include "platform/win32/Prompt.h"
#include "scans/ScanDlg.h"

class CCorvessaDoc;
class CDiskVolume;
class CRecoveryEngine;

#define IDC_DBSCAN_SOURCE 1020
#define IDC_DBSCAN_VOLUME_SIZE 1021
#define IDC_DBSCAN_PROGRESS 1023
#define IDC_DBSCAN_RANGE 1033
#define IDC_DBSCAN_POSITION 1082
#define IDC_DBSCAN_ELAPSED 1084
#define IDC_DBSCAN_REMAINING 1086
#define IDC_DBSCAN_COUNT1 1299
#define IDC_DBSCAN_COUNT2 1297

class CDbPageScanDlg : public CScanDlg, public IDbPageScanHost {
public:
    static const UINT kTemplate = 270;
    static const UINT_PTR kTimer = 5;
    static const UINT kStartCommand = 2049;

    explicit CDbPageScanDlg(CWnd* parent = nullptr);

    CProgressCtrl m_progress;
    CString m_rangeText;
    CString m_sourceName;
    CString m_volumeSize;
    CString m_elapsedText;
    CString m_remainingText;
    CString m_countText1;
    CString m_countText2;
    // The range, set by the caller (the page scans take 32-bit clusters).
    ULONGLONG m_firstCluster = 0;
    ULONGLONG m_lastCluster = 0;
    CCorvessaDoc* m_doc = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    // Cleared by the start command for the page scan's use.
    DWORD m_counters[3] = {0, 0, 0};
    DWORD m_flag = 0;

    // IDbPageScanHost: the texts and the bar are kept and written to the
    // controls by Refresh (the scan asks for it every so many steps, and
    // the dialog once more at the end).
    void SetText(int control, const char* text) override;
    void SetProgress(int percent) override;
    void Refresh() override;
    void Pump() override;
    bool IsCancelRequested() override { return CScanDlg::IsCancelRequested(); }
    void ShowMessage(int message) override;

    // The page scan of the document's engine over the range; IDOK when it
    // ran to the end.
    virtual int RunPageScan();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void RunScan() override;
    void ResetCounters() override;

private:
    int m_percent = -1;
};

class CDbPageScanDialogs : public CChainedDialogFactory {
public:
    // request.document: the CCorvessaDoc; request.engine, request.volume;
    // request.first and request.last: the start and end cluster.
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// The page scan dialog, installed at start-up.
void InstallDbPageScanDialog();
