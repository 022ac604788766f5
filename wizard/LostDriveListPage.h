// The lost-drive page: lists the physical drives; Next makes the chosen one
// the source and hands it to the partition scan, which opens it.
#pragma once

#include "platform/afx/ui/RichEditCtrl.h"
#include "ui/PhysicalDriveListCtrl.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

class CLostDriveListPage : public CWizardPage {
public:
    static constexpr UINT kTemplate = 256;
    static constexpr UINT kNextCommand = 1057;
    static constexpr UINT kDriveListId = 1027;
    static constexpr UINT kPageTextId = 1011;

    explicit CLostDriveListPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Sets the focused drive as the source and sends Next; nothing without one.
    void Next();

    CPhysicalDriveListCtrl& GetDriveList() { return m_driveList; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnNext() { Next(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDriveChanged(NMHDR* hdr, LRESULT* result);
    afx_msg void OnDriveDoubleClick(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CSkinButton m_next;
    CSkinButton m_logo;
    CSkinButton m_help;
    CSkinButton m_back;
    CPhysicalDriveListCtrl m_driveList;
    CRichEditCtrl m_pageText;
    CSkinButton m_unused;
};

// The drive value of a physical-drive source: the number after
// "\\.\PHYSICALDRIVE" (low 8 bits) + 1.
int PhysicalDriveValue(const char* devicePath);
