// The database repair dialog (template 277): writes each checked found
// object as one table in the chosen output form, record by record, showing
// the table, the record count, the current record and a bar; Cancel stops
// after the record being written.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Win32Types.h"
#include "ui/ImageButton.h"

class CCorvessaDoc;
class CDbTableExtractor;
class CDiskVolume;
class CFileRecord;
class CFileRecordList;
class CRecoveryEngine;

#define IDC_DB_REPAIR_TABLE 1016
#define IDC_DB_REPAIR_TOTAL 1331
#define IDC_DB_REPAIR_CURRENT 1332
#define IDC_DB_REPAIR_PROGRESS 1333
#define IDC_DB_REPAIR_START 1334

#define IDS_DB_OVERWRITE_QUESTION 51395 // "%s ﾌｧｲﾙ は既に存在します。\n%s ﾌｧｲﾙを上書きしますか?"
#define IDS_DB_NO_DEFINITION 51436
#define IDS_DB_RECORD_UNREACHABLE 51437
#define IDS_DB_UNSAFE_NAME 63657

constexpr COLORREF kDbRepairDialogColor = RGB(230, 230, 230);

// The name of the main file that an output mode writes for base.
CString AddOutputExtension(const char* base, int mode);
// When the file exists: asks 51395; No gives false, Yes makes the file
// normal and deletes it. True when there is no such file.
bool ConfirmOverwrite(const char* path);

class CDbRepairDlg : public CDialog {
public:
    CDbRepairDlg(CWnd* parent = nullptr);
    ~CDbRepairDlg() override;

    // Set by the caller before DoModal.
    CCorvessaDoc* m_document = nullptr;
    CString m_outputPath; // a folder with a closing backslash, or one file
    CFileRecordList* m_records = nullptr;
    int m_mode = 3;

    // The steps of the run.
    bool RunRepair();
    bool OpenTable();
    bool CloseTable();

    // What the last run wrote (objects ended whole), for the caller.
    int GetTablesWritten() const { return m_tablesWritten; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnStart();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Writes the open object's records; false after a reported failure.
    bool WriteRecords();

    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    int m_recordCount = 0;
    int m_index = 0;
    CFileRecord* m_record = nullptr;
    CDbTableExtractor* m_extractor = nullptr;
    CString m_filePath;
    bool m_ok = true;
    // The write failure of the object was reported already.
    bool m_reported = false;
    int m_cancel = 0;
    bool m_running = false;
    int m_tablesWritten = 0;
    CProgressCtrl m_progress;
    CString m_tableText;
    CString m_totalText;
    CString m_currentText;
    CImageButton m_cancelButton;
};
