// CFolderScanDlg (template 131) and CFolderWalkDlg (template 179): the walk
// of the whole folder tree from the document's root entries as progress
// dialogs (timer 8, start command 1004). The scan counts live and deleted
// folders and files; the walk, run on NTFS and UNIX volumes before the
// lost-record scan, also marks live entries' clusters as used and records
// the files' data starts. Each is the folder walk core's host.
#pragma once

#include "scans/ScanDlg.h"
#include "scans/core/FolderTreeWalk.h"

#include <string>

class CCorvessaDoc;
class CDiskVolume;
class CRecoveryEngine;

#define IDC_WALK_LIVE_FOLDERS 1001
#define IDC_WALK_LIVE_FILES 1002
#define IDC_WALK_DELETED_FOLDERS 1031
#define IDC_WALK_DELETED_FILES 1032
#define IDC_WALK_PATH 1056

class CFolderScanDlg : public CScanDlg, public IFolderWalkHost {
public:
    static const UINT_PTR kTimer = 8;
    static const UINT kStartCommand = 1004;

    CFolderScanDlg();

    CCorvessaDoc* m_doc = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    CString m_liveFoldersText;
    CString m_liveFilesText;
    CString m_deletedFoldersText;
    CString m_deletedFilesText;
    CString m_pathText;
    // Characters that fit in the path control; 50 until the first paint.
    int m_pathWidth = 50;
    int m_firstPaint = 1;
    CFolderWalkCounts m_counts;

    // IFolderWalkHost
    void ShowPosition(ULONGLONG) override {}
    void Pump() override { CScanDlg::Pump(); }
    bool IsCancelRequested() override { return CScanDlg::IsCancelRequested(); }
    void ShowMessage(UINT stringId) override { CScanDlg::ShowMessage(stringId); }
    void ShowCounts(const CFolderWalkCounts& counts) override;
    void ShowFolder(const std::string& path) override;
    bool AskPassOverLongPath(const std::string& path) override { return AskLongPathQuestion(path); }

protected:
    CFolderScanDlg(UINT templateId, FolderWalkKind kind, UINT_PTR timer = kTimer);
    BOOL OnInitDialog() override;
    void RunScan() override;
    void ResetCounters() override;
    void WriteTexts() override;
    afx_msg void OnPaint();

    FolderWalkKind m_kind;
    DECLARE_MESSAGE_MAP()
};

class CFolderWalkDlg : public CFolderScanDlg {
public:
    CFolderWalkDlg();
};
