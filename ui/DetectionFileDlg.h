// The detection-file dialog (template 421): creates the detection file of a
// drive at a size, with a progress bar and the themed picture button shown
// disabled, carrying the records of an existing file over when asked. It
// starts by itself once it is visible; Enter and Escape do nothing, and it
// ends itself: OK when the file was made, Cancel when it could not be.
#pragma once

#include "engine/DetectionFile.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/ImageButton.h"

#ifndef IDD_DETECTION_FILE
#define IDD_DETECTION_FILE 421
#endif
#define IDC_DETECTION_PROGRESS 1494
#define IDC_DETECTION_BUTTON 1602

class CDetectionFileDlg : public CDialog, public IDetectionFileHost {
public:
    explicit CDetectionFileDlg(CWnd* parent = nullptr);

    // Set by the caller.
    ULONGLONG m_requestedSize = 0;
    char m_drive = 0;
    int m_createMode = 2;
    CThemedImageButton m_imageButton;
    CProgressCtrl m_progress;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL CreateDetectionFile();

    // IDetectionFileHost.
    bool SetProgressRange(DWORD range) override;
    void StepProgress() override;
    void Pump() override;
    int AskCarryOver() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    bool m_running = false;
};
