// CBackupFileDialog: the open-file dialog with child template 195, which
// describes the selected ".BUP" file: its backups (combo 1244), the backed-up
// drive's two descriptions (1157, 1059), its kind (1017), its size (1021) and
// the backed-up size (1125). ListBackupFileVolumes reads that description.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/FileDialog.h"

#define IDC_BACKUP_LIST 1244
#define IDC_BACKUP_DESCRIPTION_1 1157
#define IDC_BACKUP_DESCRIPTION_2 1059
#define IDC_BACKUP_KIND 1017
#define IDC_BACKUP_DRIVE_SIZE 1021
#define IDC_BACKUP_SIZE 1125

// Fills the five texts and the combo (one line per backup, its local date
// and time; the last one selected, the combo enabled only for more than
// one). 0 with the texts emptied and the combo disabled and empty when the
// file cannot be read or is no backup file.
int ListBackupFileVolumes(const char* path, CString& description1, CString& description2, CString& kind,
                          CString& driveSize, CString& backupSize, CComboBox* combo);

class CBackupFileDialog : public CFileDialog {
public:
    CBackupFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                      DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                      CWnd* parent = nullptr);

    CComboBox m_backups;
    CString m_description1;
    CString m_description2;
    CString m_kind;
    CString m_driveSize;
    CString m_backupSize;
    // The chosen backup: the combo's selection.
    int m_backupIndex = -1;

    void OnFileNameChange() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnBackupChange();
    DECLARE_MESSAGE_MAP()
};
