// Page 738 of the database task: the found objects in a tree with check
// boxes, the records of the selected object in a list, the engine to scan
// for with Scan, and Repair writing the checked objects through the repair
// dialog.
#pragma once

#include "database/ui/DbRecordListCtrl.h"
#include "database/ui/DbTableTreeCtrl.h"
#include "platform/afx/ui/Controls.h"
#include "ui/ColorControls.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

class CFileRecord;

class CDbRepairPage : public CWizardPage {
public:
    static constexpr UINT IDD = 738;
    static constexpr int kMessageId = 1038;
    static constexpr int kTreeId = 2015;
    static constexpr int kListId = 2016;
    static constexpr int kEngineId = 2061;
    static constexpr int kScanId = 1028;
    static constexpr int kRepairId = 1054;
    static constexpr int kDoneId = 1037;
    static constexpr int kTablesId = 2062;
    static constexpr int kRecordsId = 2063;

    explicit CDbRepairPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Writes the checked objects: the output form and destination, then the
    // repair dialog. Nothing without a checked object.
    void Repair();
    // Asks page 737 to scan for the chosen engine; with objects of another
    // engine found, only after the user agrees to drop them.
    void Scan();
    // The table-definition dialog over the document's definitions.
    void EditTables();
    // The record-list dialog over the selected object; its choice becomes
    // the object's definition.
    void ChooseDefinition();
    // The engine type chosen in the drop-down list.
    int GetChosenEngine() const;
    const struct DbEngineChoice* GetChosenChoice() const;

    CDbTableTreeCtrl& GetTree() { return m_tree; }
    CDbRecordListCtrl& GetList() { return m_list; }
    CComboBox& GetEngineList() { return m_engines; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg LRESULT OnObjectSelected(WPARAM wParam, LPARAM lParam);
    afx_msg void OnRepair() { Repair(); }
    afx_msg void OnScan() { Scan(); }
    afx_msg void OnTables() { EditTables(); }
    afx_msg void OnRecords() { ChooseDefinition(); }
    afx_msg void OnTreeDoubleClick(NMHDR* header, LRESULT* result);
    // Shows the record (null: none) in the list.
    void ShowSelected(CFileRecord* record);
    DECLARE_MESSAGE_MAP()

private:
    CFileRecord* m_selected = nullptr;
    CColorStatic m_message;
    CDbTableTreeCtrl m_tree;
    CDbRecordListCtrl m_list;
    CComboBox m_engines;
    CSkinButton m_scan;
    CSkinButton m_repair;
    CSkinButton m_back;
    CSkinButton m_done;
    CSkinButton m_help;
    CSkinButton m_logo;
};
