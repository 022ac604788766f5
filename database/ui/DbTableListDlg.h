// The document's table definitions (template 271): New, Edit, Delete, and
// saving and loading a table-definition (.TBL) file. Changes take effect
// in the document's list at once.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ListCtrl.h"

class CCorvessaDoc;
class CDbTableList;

#define IDC_DB_TABLES_LIST 1472
#define IDC_DB_TABLES_NEW 1301
#define IDC_DB_TABLES_EDIT 1093
#define IDC_DB_TABLES_DELETE 1091
#define IDC_DB_TABLES_SAVE 2010
#define IDC_DB_TABLES_LOAD 1305
#define IDS_DB_TABLE_FILE_UNREADABLE 51440

// The definition list's columns (name and object id, the first one
// firstWidth pixels wide) and one row per definition, the last one focused.
void InsertDbTableColumns(CListCtrl& list, int firstWidth);
void FillDbTableRows(CListCtrl& list, const CDbTableList& tables);

class CDbTableListDlg : public CDialog {
public:
    explicit CDbTableListDlg(CWnd* parent = nullptr);

    CCorvessaDoc* m_document = nullptr;

    void NewTable();
    void EditTable();
    void DeleteTables();
    void SaveFile();
    void LoadFile();
    void Fill();

    CListCtrl& GetList() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnNew() { NewTable(); }
    afx_msg void OnEdit() { EditTable(); }
    afx_msg void OnDelete() { DeleteTables(); }
    afx_msg void OnSave() { SaveFile(); }
    afx_msg void OnLoad() { LoadFile(); }
    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_list;
};
