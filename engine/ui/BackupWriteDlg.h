// The backup dialog (template 191): writes one section of a file-system
// backup file for the document's source, showing the folder and the entry
// being written and two counters, with Cancel. It starts by itself once it
// is visible and ends itself: OK after a written section, Cancel otherwise.
#pragma once

#include "engine/BackupWriter.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaDoc;
class CDiskVolume;
class CRecoveryEngine;

#ifndef IDD_BACKUP_WRITE
#define IDD_BACKUP_WRITE 191
#endif
#define IDC_BACKUP_FOLDER 1056
#define IDC_BACKUP_ENTRY 1016
#define IDC_BACKUP_STATUS 1054
#define IDC_BACKUP_FOLDERS 1001
#define IDC_BACKUP_FILES 1002
#define IDC_BACKUP_START 1044

class CBackupWriteDlg : public CDialog, public IBackupWriteHost {
public:
    explicit CBackupWriteDlg(CWnd* parent = nullptr);

    CString m_folderText;
    CString m_entryText;
    CString m_statusText;
    CString m_folderCountText;
    CString m_fileCountText;
    int m_cancel = 0;
    int m_measureWidth = 1;
    int m_pathWidth = 30;
    // Set by the caller.
    CCorvessaDoc* m_doc = nullptr;
    CString m_targetPath;
    // What the last run gave, for the caller and the tests.
    BOOL m_written = FALSE;
    std::string m_failure;

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // IBackupWriteHost.
    void ShowStatus(UINT id) override;
    void ShowFolder(const CString& path) override;
    void ShowEntry(const char* name) override;
    void ShowCounts(int folders, int files) override;
    void Pump() override;
    bool IsCancelled() override { return m_cancel != 0; }
    int GetPathWidth() override { return m_pathWidth; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnStartBackup();
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    bool m_running = false;
};
