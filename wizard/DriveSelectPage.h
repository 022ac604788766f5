// The drive page of the deleted-file and recently-deleted tasks: lists the
// logical drives; Scan makes the chosen drive the source, opens it, reads its
// allocation tables and root folder, and hands over to the scan pages.
#pragma once

#include "core/ui/DriveList.h"
#include "platform/afx/ui/RichEditCtrl.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

// Makes the drive the engine's logical-drive source (after emptying the
// document's results and forgetting the old source), opens it, loads its
// allocation tables and lists its root folder into the document's root
// listing. FALSE without a letter, a document or a volume, or when the open
// fails (the volume reports its own errors).
class CDiskVolume;
// The volume reads its next source through the backup file (an empty path:
// through nothing).
void SetBackupSource(CDiskVolume& volume, const char* backupPath);
// backupPath, when given, is the backup file the drive is read through
// (empty: none).
BOOL OpenLogicalDriveSource(char letter, const char* backupPath = nullptr);

class CDriveSelectPage : public CWizardPage {
public:
    static constexpr UINT kTemplate = 229;
    static constexpr UINT kScanCommand = 1028;
    static constexpr UINT kDriveListId = 1027;
    static constexpr UINT kPageTextId = 1011;
    // Wizard mode whose text is the deleted-file one; every other mode reads
    // the recently-deleted text.
    static constexpr DWORD kDeletedFilesMode = 1013;

    explicit CDriveSelectPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Opens the focused drive and sends the scan command; nothing without one.
    void Scan();

    CDriveList& GetDriveList() { return m_driveList; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnScan() { Scan(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDriveChanged(NMHDR* hdr, LRESULT* result);
    afx_msg void OnDriveDoubleClick(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CSkinButton m_scan;
    CSkinButton m_logo;
    CSkinButton m_help;
    CSkinButton m_back;
    CDriveList m_driveList;
    CRichEditCtrl m_pageText;
    CSkinButton m_unused;
};
