// CProgressDlg: a small modal dialog (template 2021) that runs one task for
// its caller. It shows a title and a progress bar, starts the task once it
// is visible (timer 5, start command 2049), lets the task move the bar, and
// ends through OK when the task returns, unless Cancel ended it meanwhile.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "resources/resource.h"

#define IDC_PROGRESS_STATUS_BAR 1014
#define IDC_PROGRESS_STATUS_TITLE 2048
#define IDC_PROGRESS_STATUS_START 2049

// The work the dialog runs: Run is handed the dialog's parameter; its result is not used.
class CProgressTask {
public:
    virtual void Run(int param) = 0;

protected:
    ~CProgressTask() = default;
};

class CProgressDlg : public CDialog {
    DECLARE_DYNAMIC(CProgressDlg)
public:
    static const UINT_PTR kStartTimer = 5;

    explicit CProgressDlg(CWnd* parent = nullptr);

    void SetTask(CProgressTask* task, int param, LPCSTR title);
    // The title from the string table.
    void SetTask(CProgressTask* task, int param, UINT titleId);
    // Moves the bar, passes on one pending message; the bar's previous position.
    int SetProgress(int pos);

    CString m_title;
    int m_cancelled = 0;
    int m_taskParam = 0;
    CProgressTask* m_task = nullptr;
    CStatic m_titleCtrl;
    CButton m_cancelButton;
    CProgressCtrl m_progress;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnStart();
    DECLARE_MESSAGE_MAP()
};
