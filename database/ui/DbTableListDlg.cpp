/*
 * Lists the table definitions held by GetDbTableList and applies New, Edit, Delete and Load
 * straight to that shared list. Edit and Delete use the row number as the index into the list, so
 * these handlers call Fill after changing it to bring rows and list back in step. The caller may
 * set m_document before the dialog runs; engine type and version pass between it and the list on
 * Save and Load.
 */
#include "database/ui/DbTableListDlg.h"

#include "database/DatabaseCore.h"
#include "database/DbTableDef.h"
#include "database/ui/DbColumnListDlg.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

#include <memory>
#include <string>

namespace {

const UINT IDS_NAME_HEADER = 51225;
const UINT IDS_OBJECT_ID_HEADER = 52020;
const char kTableFilter[] = "Table File (*.TBL)|*.TBL|All File (*.*)|*.*||";

} // namespace

void InsertDbTableColumns(CListCtrl& list, int firstWidth)
{
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list.InsertColumn(0, LoadStringText(IDS_NAME_HEADER).c_str(), LVCFMT_LEFT, firstWidth, 0);
    list.InsertColumn(1, LoadStringText(IDS_OBJECT_ID_HEADER).c_str(), LVCFMT_RIGHT, 80, 1);
}

void FillDbTableRows(CListCtrl& list, const CDbTableList& tables)
{
    list.DeleteAllItems();
    for (int i = 0; i < tables.GetCount(); ++i) {
        const CDbTableDef* def = tables.GetAt(i);
        int row = list.InsertItem(i, def->name);
        // An object id of 0 shows as an empty cell. The temporary string lives until the call
        // ends.
        list.SetItemText(row, 1, def->objectId ? std::to_string(def->objectId).c_str() : "");
        // A list view has one focused row, so the last one set keeps the focus, and EditTable
        // opens that row.
        list.SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    }
}

BEGIN_MESSAGE_MAP(CDbTableListDlg, CDialog)
    ON_BN_CLICKED(IDC_DB_TABLES_NEW, OnNew)
    ON_BN_CLICKED(IDC_DB_TABLES_EDIT, OnEdit)
    ON_BN_CLICKED(IDC_DB_TABLES_DELETE, OnDelete)
    ON_BN_CLICKED(IDC_DB_TABLES_SAVE, OnSave)
    ON_BN_CLICKED(IDC_DB_TABLES_LOAD, OnLoad)
END_MESSAGE_MAP()

CDbTableListDlg::CDbTableListDlg(CWnd* parent) : CDialog(IDD_DB_TABLE_LIST, parent) {}

void CDbTableListDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DB_TABLES_LIST, m_list);
}

BOOL CDbTableListDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_list; the columns and rows need that
    // first.
    CDialog::OnInitDialog();
    InsertDbTableColumns(m_list, 160);
    Fill();
    return TRUE;
}

void CDbTableListDlg::Fill()
{
    FillDbTableRows(m_list, GetDbTableList());
}

void CDbTableListDlg::NewTable()
{
    auto def = std::make_unique<CDbTableDef>();
    CDbColumnListDlg dialog(this);
    dialog.m_document = m_document;
    dialog.m_tableDef = def.get();
    if (dialog.DoModal() != IDOK)
        return;
    // The list takes ownership only when Add succeeds; after a cancel or a refusal the unique_ptr
    // frees the definition.
    if (GetDbTableList().Add(def.get()))
        def.release();
    Fill();
}

void CDbTableListDlg::EditTable()
{
    int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    // The column dialog edits this copy, so Cancel leaves the stored definition unchanged.
    CDbTableDef copy;
    if (row < 0 || !GetDbTableList().GetCopy(row, &copy))
        return;
    CDbColumnListDlg dialog(this);
    dialog.m_document = m_document;
    dialog.m_tableDef = &copy;
    if (dialog.DoModal() == IDOK)
        GetDbTableList().SetAt(row, copy);
    Fill();
}

void CDbTableListDlg::DeleteTables()
{
    // Runs from the bottom up because RemoveAt shifts later indexes: with rows 1 and 3 selected,
    // removing 1 first would turn 3 into 2.
    for (int row = m_list.GetItemCount() - 1; row >= 0; --row)
        if (m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            GetDbTableList().RemoveAt(row);
    Fill();
}

void CDbTableListDlg::SaveFile()
{
    CFileDialog dialog(FALSE, "TBL", "*.TBL", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kTableFilter, this);
    if (dialog.DoModal() != IDOK)
        return;
    CDbTableList& tables = GetDbTableList();
    // Without a document the list keeps the engine values it already had.
    if (m_document) {
        tables.m_engineType = (int)m_document->m_dbEngine;
        tables.m_engineVersion = (int)m_document->m_dbEngineVersion;
    }
    tables.WriteTableDefFile(dialog.GetPathName().GetString());
}

void CDbTableListDlg::LoadFile()
{
    CFileDialog dialog(TRUE, "TBL", "*.TBL", 0, kTableFilter, this);
    if (dialog.DoModal() != IDOK)
        return;
    CDbTableList& tables = GetDbTableList();
    CString path = dialog.GetPathName();
    // A file that cannot be read leaves the list and the document as they were.
    if (!tables.ReadTableDefFile(path.GetString())) {
        CString text;
        text.Format(LoadStringText(IDS_DB_TABLE_FILE_UNREADABLE).c_str(), path.GetString());
        PromptMessage(IDS_DB_TABLE_FILE_UNREADABLE, text.Str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Reached only after a successful read, so a failed one cannot overwrite the engine values.
    if (m_document) {
        m_document->m_dbEngine = (DWORD)tables.m_engineType;
        m_document->m_dbEngineVersion = (DWORD)tables.m_engineVersion;
    }
    Fill();
}
