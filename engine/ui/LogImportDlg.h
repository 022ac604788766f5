// The deletion-log import dialog: reads the log of the outside logging
// service once with a record counter and a progress bar and makes the day
// folders of the source drive. It starts by itself once it is visible and
// ends itself: OK at the end of the log (or without one), Cancel after Cancel.
#pragma once

#include "engine/DeletionLogImport.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaDoc;
class CRecoveryEngine;

// The template number the import has of its own: 244 is the mail folder page.
#ifndef IDD_LOG_IMPORT
#define IDD_LOG_IMPORT 3022
#endif
#define IDC_LOG_COUNT 1245
#define IDC_LOG_PROGRESS 1246
#define IDC_LOG_SCAN 1247

class CLogImportDlg : public CDialog, public IDeletionLogImportHost {
public:
    explicit CLogImportDlg(CWnd* parent = nullptr);

    CString m_recordCountText;
    CProgressCtrl m_progress;
    int m_cancel = 0;
    // Set by the caller.
    CCorvessaDoc* m_doc = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    SYSTEMTIME m_lastDay = {};

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // IDeletionLogImportHost.
    void ShowCount(int count) override;
    void SetProgress(int percent) override;
    void Pump() override;
    bool IsCancelled() override { return m_cancel != 0; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnScanLog();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool m_running = false;
};
