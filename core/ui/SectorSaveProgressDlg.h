// CSectorSaveProgressDlg (template 202): the modal progress dialog of the
// sector save. The caller sets the document, the mode, the output path and
// the ranges, runs it and reads the success flag. It starts the save once it
// is visible and ends itself: OK after a complete save (or when it could not
// start), Cancel after a failure or a cancel.
#pragma once

#include "core/SectorSave.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

#ifndef IDD_SECTOR_SAVE_PROGRESS
#define IDD_SECTOR_SAVE_PROGRESS 202
#endif
#define IDC_SECTOR_SAVE_PROGRESS 1014
#define IDC_SECTOR_SAVE_FILE 1016
#define IDC_SECTOR_SAVE_TOTAL 1018
#define IDC_SECTOR_SAVE_START 1044

class CSectorSaveProgressDlg : public CDialog, public ISectorSaveHost {
public:
    explicit CSectorSaveProgressDlg(CWnd* parent = nullptr);
    ~CSectorSaveProgressDlg() override;

    CProgressCtrl m_progress;
    CString m_fileText;
    CString m_totalText;
    // Set while the first paint is still to measure control 1016.
    DWORD m_measure = 0;
    int m_displayWidth = 30;
    // The save: its caller settings (document, mode, output path, ranges)
    // and its success flag.
    CSectorSave m_save;

    BOOL OnInitDialog() override;
    // Cancel: the save notices at its next block.
    void OnCancel() override { m_save.RequestCancel(); }

    // ISectorSaveHost.
    void ShowFileText(const CString& text) override;
    void ShowTotalText(const CString& text) override;
    void SetProgress(int percent) override;
    void PumpOne() override;
    bool ChooseOtherFile(CString& path) override;
    int GetDisplayWidth() override { return m_displayWidth; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnStartSave();
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
