// Page 257: the partitions the partition scan found on the chosen disk; Next
// opens the chosen one at its full start sector, lists its root without the
// deleted FAT entries and hands over to the lost-file result page.
#pragma once

#include "platform/afx/ui/RichEditCtrl.h"
#include "ui/PartitionListCtrl.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

class CPartitionList;

class CPartitionListPage : public CWizardPage {
public:
    static constexpr UINT IDD = 257;
    static constexpr UINT kNextCommand = 1057;
    static constexpr UINT kListId = 1063;

    explicit CPartitionListPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Opens the focused row's partition and sends Next; nothing without one.
    void Next();

    CPartitionListCtrl& GetList() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnNext() { Next(); }
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CSkinButton m_next;
    CSkinButton m_logo;
    CSkinButton m_help;
    CPartitionListCtrl m_list;
    CRichEditCtrl m_pageText;
    CSkinButton m_back;
    CSkinButton m_unused;
    CPartitionList* m_partitions = nullptr;
};
