// The record scan dialogs over the MFT or the inode table (timer 8, start
// command 1010, progress control 1087): CLostRecordScanDlg (template 172)
// finds deleted folders and files on NTFS and lost files and folders on
// UNIX volumes; CLostNtfsScanDlg (292) the deleted mail stores;
// CIndexDatScanDlg (436) the deleted INDEX.DAT files. Each is the host of
// its core; Cancel only sets the flag, the core ends the dialog.
#pragma once

#include "scans/ScanDlg.h"
#include "scans/core/MftRecordScan.h"

class CCorvessaDoc;
class CDiskVolume;

#define IDC_RECORDSCAN_PROGRESS 1087
#define IDC_RECORDSCAN_FOLDERS 1031
#define IDC_RECORDSCAN_FILES 1032

class CRecordScanDlg : public CScanDlg, public IRecordScanHost {
public:
    static const UINT_PTR kTimer = 8;
    static const UINT kStartCommand = 1010;

    CCorvessaDoc* m_doc = nullptr;
    CDiskVolume* m_volume = nullptr;
    int m_folders = 0;
    int m_files = 0;
    CString m_foldersText;
    CString m_filesText;

    // IRecordScanHost: the position is the percentage done.
    void ShowPosition(ULONGLONG position) override { CScanDlg::ShowPosition(position); }
    void Pump() override { CScanDlg::Pump(); }
    bool IsCancelRequested() override { return CScanDlg::IsCancelRequested(); }
    void ShowMessage(UINT stringId) override { CScanDlg::ShowMessage(stringId); }
    void ShowCounts(int folders, int files) override;

protected:
    CRecordScanDlg(UINT templateId, RecordScanKind kind);
    BOOL OnInitDialog() override;
    void RunScan() override;
    void ResetCounters() override { ShowCounts(0, 0); }
    void WriteTexts() override;

    RecordScanKind m_kind;
};

class CLostRecordScanDlg : public CRecordScanDlg {
public:
    CLostRecordScanDlg();

protected:
    // NTFS: the record scan; UNIX volumes: the inode scan; no worker: the
    // cancel result at once.
    void RunScan() override;
};

class CLostNtfsScanDlg : public CRecordScanDlg {
public:
    CLostNtfsScanDlg();
};

class CIndexDatScanDlg : public CRecordScanDlg {
public:
    CIndexDatScanDlg();
};
