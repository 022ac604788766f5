// The recover dialog (template 440): writes the records selected in a result
// list to a destination folder, showing the folder, file, size and progress
// of the recovery loop, with Cancel; and the FAT copy choice (template 199)
// that the loop asks for when a file's chain does not fit the chosen copy.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "ui/ImageButton.h"
#include "wizard/RecoveryLoop.h"

#include <memory>
#include <string>
#include <vector>

class CCorvessaDoc;
class CFileRecordList;
class CRecoveryEngine;

#define IDC_RECOVER_FOLDER 1056
#define IDC_RECOVER_FILE 1016
#define IDC_RECOVER_SIZE 1018
#define IDC_RECOVER_PROGRESS 1014
#define IDC_RECOVER_START 1044
#define IDC_FAT_COPY_LIST 1067
#define IDC_FAT_COPY_MESSAGE 1070

// Background of the recover dialog and its texts.
constexpr COLORREF kRecoverDialogColor = 0xE6E6E6;
constexpr COLORREF kRecoverProgressColor = 0xD2D2D2;

class CRecoverFilesDlg : public CDialog, public IRecoveryHost {
public:
    explicit CRecoverFilesDlg(CWnd* parent = nullptr);
    ~CRecoverFilesDlg() override;

    // Set by the caller before DoModal: the document, the record list whose
    // indexes the list view's rows are, the list view, and the folder.
    CCorvessaDoc* m_document = nullptr;
    CFileRecordList* m_recordList = nullptr;
    CListCtrl* m_listView = nullptr;
    void SetDestinationFolder(const char* folder);

    // The steps of the loop, on the dialog's run.
    int RecoverItems(CFileRecordList& list);
    int PrepareDestination();
    int CloseDestination();
    int AskOverwrite();
    int AskFolderOverwrite(const char* folderPath);
    static void SetSaveErrorMessageId(int id) { ::SetSaveErrorMessageId(id); }

    // What the run gave, for the caller and the tests.
    int GetWrittenCount() const { return m_writtenCount; }
    int GetFailedCount() const { return m_failedCount; }
    int GetZeroFilledCount() const { return m_zeroFilledCount; }
    const CString& GetFolderText() const { return m_folderText; }

    // IRecoveryHost.
    void ShowFile(const char* name, ULONGLONG size) override;
    void ShowFolder(const char* relativePath) override;
    void SetProgress(int percent) override;
    void Pump() override;
    void AskOverwrite(const char* path, const char* name, const CFileRecord& record, int& answer,
                      int& doNotAsk) override;
    void AskFolderOverwrite(const char* path, int& answer, int& doNotAsk) override;
    bool ChooseDestination(CString& folder) override;
    int ChooseFatCopy(CRecoveryEngine& engine, const CFileRecord& record) override;
    void OnRecordDone(const CFileRecord& record, int depth, int index, RecoveryOutcome outcome,
                      const char* text) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSave();
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CImageButton m_cancelButton;
    CProgressCtrl m_progress;
    CString m_fileName;   // 1016
    CString m_fileSize;   // 1018
    CString m_folderText; // 1056
    int m_firstPaint = 1;
    int m_widthChars = 30;
    char m_destinationFolder[1152] = {};
    char* m_currentDestination = m_destinationFolder;
    std::unique_ptr<CRecoveryLoop> m_loop;
    const CFileRecord* m_askRecord = nullptr;
    CString m_askPath;
    int m_askAnswer = OVERWRITE_CANCEL;
    int m_askDoNotAsk = 0;
    int m_writtenCount = 0;
    int m_failedCount = 0;
    int m_zeroFilledCount = 0;
    bool m_running = false;
};

// Runs the recover dialog over the selected rows of listView (indexes of
// list) into folder: IDOK when every item was handled, IDCANCEL when the run
// stopped.
INT_PTR RunRecoverFilesDialog(CWnd* parent, CCorvessaDoc* document, CFileRecordList* list, CListCtrl* listView,
                              const char* folder);

class CFatCopyChoiceDlg : public CDialog {
public:
    explicit CFatCopyChoiceDlg(CWnd* parent = nullptr);

    CListCtrl m_list;
    CString m_message;
    CRecoveryEngine* m_engine = nullptr;
    const CFileRecord* m_record = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_largeImages;
    CImageList m_smallImages;
};
