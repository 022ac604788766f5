// The definitions beside the records of one found object as the focused
// definition reads them (template 275); the one shown at OK is chosen.
#pragma once

#include "database/ui/DbRecordListCtrl.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ListCtrl.h"

class CCorvessaDoc;
class CDbTableDef;
class CFileRecord;

#define IDC_DB_RECORDS_LIST 1329

class CDbRecordListDlg : public CDialog {
public:
    explicit CDbRecordListDlg(CWnd* parent = nullptr);

    CCorvessaDoc* m_document = nullptr;
    CFileRecord* m_record = nullptr;
    CDbTableDef* m_chosenDef = nullptr;

    void Fill();
    void ShowFocusedDefinition();

    CListCtrl& GetDefinitions() { return m_definitions; }
    CDbRecordListCtrl& GetRecords() { return m_records; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_definitions;
    CDbRecordListCtrl m_records;
};

// Runs the dialog over the object and, after OK with a definition, gives
// the object that definition's name. True when it did.
bool ChooseDbObjectDefinition(CCorvessaDoc& document, CFileRecord* record, CWnd* parent);
