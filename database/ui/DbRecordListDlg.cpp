#include "database/ui/DbRecordListDlg.h"

#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbTableDef.h"
#include "database/ui/DbDocumentServices.h"
#include "database/ui/DbTableListDlg.h"
#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CDbRecordListDlg, CDialog)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_DB_TABLES_LIST, OnItemChanged)
    ON_NOTIFY(NM_DBLCLK, IDC_DB_TABLES_LIST, OnDoubleClick)
END_MESSAGE_MAP()

CDbRecordListDlg::CDbRecordListDlg(CWnd* parent) : CDialog(IDD_DB_RECORD_LIST, parent) {}

void CDbRecordListDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DB_TABLES_LIST, m_definitions);
    DDX_Control(dx, IDC_DB_RECORDS_LIST, m_records);
}

BOOL CDbRecordListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_records.m_document = m_document;
    m_records.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    InsertDbTableColumns(m_definitions, 280);
    m_chosenDef = nullptr;
    Fill();
    return TRUE;
}

void CDbRecordListDlg::Fill()
{
    m_definitions.DeleteAllItems();
    const CDbTableList& tables = GetDbTableList();
    if (tables.GetCount() == 0)
        return;
    FillDbTableRows(m_definitions, tables);
    for (int row = 1; row < m_definitions.GetItemCount(); ++row)
        m_definitions.SetItemState(row, 0, LVIS_FOCUSED);
    m_definitions.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ShowFocusedDefinition();
}

void CDbRecordListDlg::ShowFocusedDefinition()
{
    int row = m_definitions.GetNextItem(-1, LVNI_FOCUSED);
    CDbTableDef* def = row >= 0 ? GetDbTableList().GetAt(row) : nullptr;
    if (!def || !m_document)
        return;
    m_chosenDef = def;
    // The engine that found the object reads it under any definition.
    m_records.ShowObject(m_record, def, DbObjectEngine(*m_document, m_record));
    m_records.Invalidate();
}

void CDbRecordListDlg::OnItemChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    ShowFocusedDefinition();
}

void CDbRecordListDlg::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    EndDialog(IDOK);
}

bool ChooseDbObjectDefinition(CCorvessaDoc& document, CFileRecord* record, CWnd* parent)
{
    CDbObjectPages* object = FindDbObjectPages(record);
    if (!object)
        return false;
    CDbRecordListDlg dialog(parent);
    dialog.m_document = &document;
    dialog.m_record = record;
    if (dialog.DoModal() != IDOK || !dialog.m_chosenDef)
        return false;
    std::snprintf(object->tableName, sizeof object->tableName, "%s", dialog.m_chosenDef->name);
    return true;
}
