// One table definition (template 272): its name, object id and columns,
// edited one by one or as column lines, and shown as CREATE TABLE text.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ListCtrl.h"

class CCorvessaDoc;
class CDbColumnDef;
class CDbTableDef;

#define IDC_DB_COLUMNS_LIST 1310
#define IDC_DB_COLUMNS_TEXT 1306
#define IDC_DB_COLUMNS_TABLE 1314
#define IDC_DB_COLUMNS_OBJECT_ID 1950
#define IDC_DB_COLUMNS_ADD 1179
#define IDC_DB_COLUMNS_INSERT 1309
#define IDC_DB_COLUMNS_EDIT 1093
#define IDC_DB_COLUMNS_DELETE 1091
#define IDC_DB_COLUMNS_APPLY 1307
#define IDC_DB_COLUMNS_CREATE_TABLE 1464
#define IDS_DB_NAME_TOO_LONG 51441 // "id length is longger than %d"

class CDbColumnListDlg : public CDialog {
public:
    explicit CDbColumnListDlg(CWnd* parent = nullptr);

    CCorvessaDoc* m_document = nullptr;
    CDbTableDef* m_tableDef = nullptr;
    CString m_columnText;
    CString m_tableName;
    CString m_objectIdText;

    void AddColumn();
    void InsertColumn();
    void EditColumn();
    void DeleteColumns();
    void ApplyText();
    void ShowCreateTable();

    CListCtrl& GetList() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd() { AddColumn(); }
    afx_msg void OnInsert() { InsertColumn(); }
    afx_msg void OnEdit() { EditColumn(); }
    afx_msg void OnDelete() { DeleteColumns(); }
    afx_msg void OnApply() { ApplyText(); }
    afx_msg void OnCreateTable() { ShowCreateTable(); }
    DECLARE_MESSAGE_MAP()

private:
    void ShowRow(int row, const CDbColumnDef& column, bool insert);
    void FillRows();
    // The column dialog over column; true after OK.
    bool AskColumn(CDbColumnDef& column);

    CListCtrl m_list;
};
