// CUnixLabelScanDlg (template 149): the disk-label search as a modal progress
// dialog. The caller sets the document, the engine, the opened drive and the
// list, and runs it: once visible it walks the drive cylinder by cylinder,
// showing the drive, the percentage and the number of volumes found; Cancel
// ends the walk after the current cylinder with what was found.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Prompt.h"
#include "unixfs/UnixLabelScanner.h"

class CCorvessaDoc;
class CDiskVolume;
class CPartitionList;
class CRecoveryEngine;

enum : UINT {
    IDC_LABEL_SCAN_START = 1019,
    IDC_LABEL_SCAN_DRIVE = 1020,
    IDC_LABEL_SCAN_COUNT = 1022,
    IDC_LABEL_SCAN_PROGRESS = 1023,
};

class CUnixLabelScanDlg : public CDialog, private ILabelScanSteps {
public:
    static constexpr UINT kTemplate = 149;
    static constexpr UINT kStartTimer = 9;

    CUnixLabelScanDlg();

    LONG m_stop = 0;
    CCorvessaDoc* m_document = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    CPartitionList* m_partitions = nullptr;
    CProgressCtrl m_progress;
    CString m_driveText;
    CString m_countText;
    // How the last walk ended.
    LabelScanResult m_result = LABEL_SCAN_FINISHED;

    BOOL OnInitDialog() override;
    // Cancel only asks the walk to stop.
    void OnCancel() override { m_stop = 1; }

    // The cylinder walk; ends the dialog (IDOK when it finished, IDCANCEL when
    // cancelled or when a sector could not be read).
    void ScanDrive();
    // Sector 0 alone, then the dialog ends (IDCANCEL when it cannot be read).
    void ScanFirstSectorAndClose();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnStartScan();
    DECLARE_MESSAGE_MAP()

private:
    bool AfterCylinder(int percent, int found) override;
    CUnixLabelScanner m_scanner{nullptr, nullptr};
};

// Runs template 149 for a dialog request (document, engine, volume, list).
class CUnixLabelScanDialogs : public CChainedDialogFactory {
public:
    int RunModal(UINT templateId, DialogRequest& request) override;
};

void InstallUnixLabelScanDialog();
