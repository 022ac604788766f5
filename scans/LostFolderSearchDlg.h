// CLostFolderSearchDlg: the lost-partition search over a sector range as a
// progress dialog (template 218; timer 6, start command 1128). Each
// candidate the search finds is put to the user in its question dialog; the
// first accepted becomes the volume's layout and ends the dialog with IDOK.
// CLostFolderDialogs registers the range dialog (151) and this one in the
// dialog interface.
#pragma once

#include "platform/win32/Prompt.h"
#include "scans/core/LostPartitionSearch.h"
#include "scans/ScanDlg.h"

#define IDC_LOSTSEARCH_SOURCE 1020
#define IDC_LOSTSEARCH_SIZE 1021
#define IDC_LOSTSEARCH_RANGE 1035
#define IDC_LOSTSEARCH_SECTOR 1130
#define IDC_LOSTSEARCH_PROGRESS 1023

class CLostFolderSearchDlg : public CScanDlg, public ILostPartitionHost {
public:
    static const UINT_PTR kTimer = 6;
    static const UINT kStartCommand = 1128;

    CLostFolderSearchDlg();

    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    ULONGLONG m_firstSector = 0;
    ULONGLONG m_lastSector = 0;
    CString m_sourceText;
    CString m_sizeText;
    CString m_rangeText;
    // The refusals of the last search.
    int m_refusedCount = 0;

    // ILostPartitionHost
    void ShowPosition(ULONGLONG position) override { CScanDlg::ShowPosition(position); }
    void Pump() override { CScanDlg::Pump(); }
    bool IsCancelRequested() override { return CScanDlg::IsCancelRequested(); }
    void ShowMessage(UINT stringId) override { CScanDlg::ShowMessage(stringId); }
    int AskCandidate(CLostPartCandidate& candidate) override;

protected:
    BOOL OnInitDialog() override;
    void RunScan() override;
    // The source, size and range texts.
    void WriteFixedTexts();
};

class CLostFolderDialogs : public CChainedDialogFactory {
public:
    // 151: request.engine, request.volume; the range chosen in first and last.
    // 218: request.engine, request.volume, request.first and request.last.
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// The program's range and search dialogs, installed at start-up.
void InstallLostFolderDialogs();
