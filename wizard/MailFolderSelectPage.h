// The first page of the mail tasks: the user picks the drive on which the mail
// client kept its mail, and Scan opens it and hands over to the scans that
// look for the client's stores; or Explorer view goes to the file list page
// where a mail file is picked directly.
#pragma once

#include "core/ui/DriveList.h"
#include "platform/afx/ui/RichEditCtrl.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

class CMailFolderSelectPage : public CWizardPage {
public:
    static constexpr UINT kTemplate = 244;
    static constexpr UINT kScanCommand = 1028;
    static constexpr UINT kExplorerViewCommand = 1055;
    static constexpr UINT kDriveListId = 1027;

    explicit CMailFolderSelectPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Opens the selected drive and sends the scan command; nothing without one.
    void Scan();

    // The page text of a wizard mode; 0 (none) for a mode that is no mail client.
    static UINT PageTextOfMode(DWORD mode);

    CDriveList& GetDriveList() { return m_driveList; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnScan() { Scan(); }
    afx_msg void OnExplorerView();
    afx_msg void OnDriveChanged(NMHDR* hdr, LRESULT* result);
    afx_msg void OnDriveDoubleClick(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CSkinButton m_explorerView;
    CSkinButton m_scan;
    CSkinButton m_logo;
    CSkinButton m_help;
    CDriveList m_driveList;
    CRichEditCtrl m_pageText;
    CSkinButton m_back;
    CSkinButton m_unused;
};
