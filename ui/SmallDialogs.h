// Small modal dialogs that answer one question, and a progress dialog with a
// Cancel button. Each is read through its members after DoModal.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Win32Types.h"

#define IDC_CHOICE_MESSAGE 1016
#define IDC_CHOICE_FIRST 1178
#define IDC_CHOICE_SECOND 1179
#define IDC_MESSAGE_CHOICE_TEXT 1660
#define IDC_MESSAGE_CHOICE_OTHER 1632
#define IDC_CANCEL_PROGRESS_BAR 1014
#define IDC_FS_CHOICE_SYSTEM 1426
#define IDC_FS_CHOICE_CLUSTER 1427
#define IDC_FS_CHOICE_NUMBER 1430
#define IDS_FS_CHOICE_NO_SYSTEM 51511
#define IDS_FS_CHOICE_BAD_CLUSTER 51512

// Two buttons and Cancel: the result is the id of the button pressed
// (1178 or 1179), or 2 for Cancel.
class CTwoButtonChoiceDlg : public CDialog {
public:
    explicit CTwoButtonChoiceDlg(CWnd* parent = nullptr);

    CString m_message;
    int m_result = 2;
    int m_secondDisabled = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// A message with OK (result 2), another choice (3) and Cancel (4).
class CMessageChoiceDlg : public CDialog {
public:
    explicit CMessageChoiceDlg(CWnd* parent = nullptr);

    int m_result = 4;
    char m_message[1024] = {};

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// A progress bar the caller drives; Cancel sets m_cancelled and ends.
class CCancelProgressDlg : public CDialog {
public:
    explicit CCancelProgressDlg(CWnd* parent = nullptr);

    CButton m_cancelButton;
    CProgressCtrl m_progress;
    int m_cancelled = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override;
};

// A file system (FAT16 1, FAT32 2, NTFS 3) and a cluster size in sectors.
class CFsClusterChoiceDlg : public CDialog {
public:
    explicit CFsClusterChoiceDlg(CWnd* parent = nullptr);

    CComboBox m_systemCombo;
    CComboBox m_clusterCombo;
    ULONGLONG m_number = 0;
    int m_sectorsPerCluster = 0;
    WORD m_fileSystem = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Sectors per cluster of a cluster-size text; 0 when it is none.
int ClusterTextToSectors(const char* text);
