// CSourceDriveDlg (template 130): the choice of the source to scan, a logical
// drive, a hard disk or a file-system backup file. With mode 3 and the
// engine's remote link up, the hard disks of the agent's machine are listed
// through the engine. The dialog only returns the choice; it opens nothing.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "ui/StaticBitmapButton.h"

#include <vector>

class CCorvessaDoc;
class CRecoveryEngine;

#define IDC_SOURCE_LIST 1000
#define IDC_SOURCE_TAB 1017
#define IDC_SOURCE_BACKUP_PATH 1101
#define IDC_SOURCE_SECOND_CHOICE 1128
#define IDC_SOURCE_BROWSE 1156
#define ID_SOURCE_CUSTOM_FORMATS 1388

// The document of the active view of the program's advanced window, which
// command 1388 works on; none while only the wizard runs.
class IActiveViewDocument {
public:
    virtual ~IActiveViewDocument() = default;
    virtual CCorvessaDoc* GetActiveViewDocument() = 0;
};
void SetActiveViewDocumentSource(IActiveViewDocument* source);

class CSourceDriveDlg : public CDialog {
public:
    explicit CSourceDriveDlg(CWnd* parent = nullptr);

    CRecoveryEngine* m_engine = nullptr;
    // In: 3 asks for the remote machine's sources. Out: 1 logical drive,
    // 2 hard disk, 6 CD, DVD or UDF drive.
    DWORD m_mode = 1;
    int m_remote = 0;
    // The drive letter or the hard-disk number of the chosen row; -1 none.
    int m_chosen = -1;
    int m_secondChoice = 0;
    CString m_backupPath;
    int m_backupIndex = -1;
    std::vector<BYTE> m_rowValues;

    CTabCtrl m_tab;
    CListCtrl m_list;
    CStaticBitmapButton m_browse;
    CImageList m_largeImages;
    CImageList m_smallImages;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { Choose(); }
    // The first selected row's value; mode 6 for a CD or UDF drive; ends with OK.
    void Choose();
    void FillList();

    // Drive queries: the agent's with the remote flag, else this machine's
    // (drive types in mode 1 only, the disk count in mode 2 only).
    UINT QueryDriveType(const char* root);
    int QueryPhysicalDriveCount();
    BOOL QueryVolumeInformation(const char* root, char* label, DWORD labelSize, char* fileSystem, DWORD fsSize);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    afx_msg void OnTabChange(NMHDR* header, LRESULT* result);
    afx_msg void OnSecondChoice();
    afx_msg void OnBrowse();
    afx_msg void OnCustomFormats();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void AddRow(const char* text, int image, BYTE value);
    HIMAGELIST m_previousLarge = nullptr;
    HIMAGELIST m_previousSmall = nullptr;
};
