// The lost-data source page: one drive tree of logical drives, CD/DVD drives
// and the partitions of the physical disks. Scan makes the chosen row the
// source, opens it and hands over to the scan progress page, which carves.
#pragma once

#include "platform/afx/ui/RichEditCtrl.h"
#include "platform/winui/Gdi.h"
#include "ui/DriveTree.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

class CLostDataSourcePage : public CWizardPage {
public:
    static constexpr UINT kTemplate = 251;
    static constexpr UINT kScanCommand = 1028;
    static constexpr UINT kDriveTreeId = 1027;
    static constexpr UINT kHeaderId = 370;

    explicit CLostDataSourcePage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Opens the selected row as the source and sends Scan; nothing without
    // a selection or when the open fails.
    void Scan();

    CDriveTree& GetDriveTree() { return m_tree; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnScan() { Scan(); }
    afx_msg void OnSelectionChanged(NMHDR* hdr, LRESULT* result);
    afx_msg void OnTreeDoubleClick(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    bool OpenLogicalSource(char letter);
    bool OpenPartitionSource(const CVolumeEntry& entry);

    CSkinButton m_scan;
    CSkinButton m_logo;
    CSkinButton m_help;
    CDriveTree m_tree;
    CRichEditCtrl m_pageText;
    CSkinButton m_back;
    CSkinButton m_unused;
    LOGFONT m_pageFont{};
};
