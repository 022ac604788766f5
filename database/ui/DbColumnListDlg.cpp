#include "database/ui/DbColumnListDlg.h"

#include "database/DbTableDef.h"
#include "database/ui/DbColumnDlg.h"
#include "database/ui/DbColumnText.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

#include <cstdlib>
#include <string>

namespace {

const int kTableNameLimit = 64;
const int kObjectIdLimit = 10;

const struct {
    UINT header;
    int width;
    int format;
} kColumns[] = {{51413, 200, LVCFMT_LEFT},
                {51414, 100, LVCFMT_LEFT},
                {51415, 80, LVCFMT_RIGHT},
                {51416, 80, LVCFMT_RIGHT},
                {51417, 80, LVCFMT_LEFT}};

std::string NumberText(int value)
{
    return value ? std::to_string(value) : std::string();
}

} // namespace

BEGIN_MESSAGE_MAP(CDbColumnListDlg, CDialog)
    ON_BN_CLICKED(IDC_DB_COLUMNS_ADD, OnAdd)
    ON_BN_CLICKED(IDC_DB_COLUMNS_INSERT, OnInsert)
    ON_BN_CLICKED(IDC_DB_COLUMNS_EDIT, OnEdit)
    ON_BN_CLICKED(IDC_DB_COLUMNS_DELETE, OnDelete)
    ON_BN_CLICKED(IDC_DB_COLUMNS_APPLY, OnApply)
    ON_BN_CLICKED(IDC_DB_COLUMNS_CREATE_TABLE, OnCreateTable)
END_MESSAGE_MAP()

CDbColumnListDlg::CDbColumnListDlg(CWnd* parent) : CDialog(IDD_DB_COLUMN_LIST, parent) {}

void CDbColumnListDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DB_COLUMNS_LIST, m_list);
    DDX_Text(dx, IDC_DB_COLUMNS_TEXT, m_columnText);
    DDX_Text(dx, IDC_DB_COLUMNS_TABLE, m_tableName);
    DDX_Text(dx, IDC_DB_COLUMNS_OBJECT_ID, m_objectIdText);
}

BOOL CDbColumnListDlg::OnInitDialog()
{
    if (m_tableDef) {
        m_tableName = m_tableDef->name;
        m_objectIdText = CString(NumberText(m_tableDef->objectId));
    }
    CDialog::OnInitDialog();
    ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMNS_TABLE, EM_LIMITTEXT, kTableNameLimit, 0);
    ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMNS_OBJECT_ID, EM_LIMITTEXT, kObjectIdLimit, 0);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int i = 0; i < (int)(sizeof kColumns / sizeof kColumns[0]); ++i)
        m_list.InsertColumn(i, LoadStringText(kColumns[i].header).c_str(), kColumns[i].format, kColumns[i].width, i);
    FillRows();
    return TRUE;
}

void CDbColumnListDlg::ShowRow(int row, const CDbColumnDef& column, bool insert)
{
    if (insert)
        row = m_list.InsertItem(row, column.name);
    else
        m_list.SetItemText(row, 0, column.name);
    m_list.SetItemText(row, 1, GetDbTypeNameText(column.typeCode));
    m_list.SetItemText(row, 2, NumberText(column.length).c_str());
    m_list.SetItemText(row, 3, NumberText(column.scale).c_str());
    m_list.SetItemText(row, 4, LoadStringText(column.nullable ? IDS_DB_NULLABLE : IDS_DB_NOT_NULLABLE).c_str());
}

void CDbColumnListDlg::FillRows()
{
    m_list.DeleteAllItems();
    for (int i = 0; m_tableDef && i < m_tableDef->GetColumnCount(); ++i)
        ShowRow(i, *m_tableDef->GetColumn(i), true);
}

bool CDbColumnListDlg::AskColumn(CDbColumnDef& column)
{
    CDbColumnDlg dialog(this);
    dialog.SetColumn(column);
    if (dialog.DoModal() != IDOK)
        return false;
    column = dialog.GetColumn();
    return true;
}

void CDbColumnListDlg::AddColumn()
{
    CDbColumnDef column;
    if (!m_tableDef || !AskColumn(column) || !m_tableDef->AddColumn(column))
        return;
    ShowRow(m_list.GetItemCount(), column, true);
}

void CDbColumnListDlg::InsertColumn()
{
    int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0)
        row = m_list.GetItemCount();
    CDbColumnDef column;
    if (!m_tableDef || !AskColumn(column) || !m_tableDef->InsertColumn(row, column))
        return;
    ShowRow(row, column, true);
}

void CDbColumnListDlg::EditColumn()
{
    int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    CDbColumnDef column;
    if (!m_tableDef || row < 0 || !m_tableDef->GetColumnCopy(row, &column) || !AskColumn(column) ||
        !m_tableDef->SetColumn(row, column))
        return;
    ShowRow(row, column, false);
}

void CDbColumnListDlg::DeleteColumns()
{
    if (!m_tableDef)
        return;
    for (int row = m_list.GetItemCount() - 1; row >= 0; --row) {
        if (!(m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        m_list.DeleteItem(row);
        m_tableDef->RemoveColumn(row);
    }
}

void CDbColumnListDlg::ShowCreateTable()
{
    if (!m_tableDef)
        return;
    UpdateData(TRUE);
    m_columnText = m_tableDef->BuildCreateTableText(m_tableName.GetString(),
                                                    m_document ? (int)m_document->m_dbEngine : 0);
    UpdateData(FALSE);
}

void CDbColumnListDlg::ApplyText()
{
    if (!m_tableDef)
        return;
    UpdateData(TRUE);
    const std::string& text = m_columnText.Str();
    DbColumnTextResult result = ApplyDbColumnText(text.data(), text.size(), *m_tableDef);
    if (result == DbColumnTextResult::Unchanged)
        return;
    FillRows();
    if (result == DbColumnTextResult::NameTooLong) {
        CString message;
        message.Format(LoadStringText(IDS_DB_NAME_TOO_LONG).c_str(), (int)kDbColumnTextNameMax + 1);
        PromptMessage(IDS_DB_NAME_TOO_LONG, message.Str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

void CDbColumnListDlg::OnOK()
{
    UpdateData(TRUE);
    // A definition needs its name.
    if (m_tableName.IsEmpty() || !m_tableDef)
        return;
    std::snprintf(m_tableDef->name, sizeof m_tableDef->name, "%s", m_tableName.GetString());
    m_tableDef->objectId = std::atoi(m_objectIdText.GetString());
    EndDialog(IDOK);
}
