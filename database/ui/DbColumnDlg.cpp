#include "database/ui/DbColumnDlg.h"

#include "platform/win32/Prompt.h"
#include "platform/winui/CommCtrl.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kNameLimit = 60;
const int kScaleLimit = 2;

std::string NumberText(int value)
{
    return value ? std::to_string(value) : std::string();
}

} // namespace

CDbColumnDlg::CDbColumnDlg(CWnd* parent) : CDialog(IDD_DB_COLUMN, parent) {}

BOOL CDbColumnDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_NAME, EM_LIMITTEXT, kNameLimit, 0);
    ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_SCALE, EM_LIMITTEXT, kScaleLimit, 0);
    int selected = 0;
    for (int code = 1; code <= DB_TYPE_CODE_MAX; ++code) {
        ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_TYPE, CB_ADDSTRING, 0, (LPARAM)GetDbTypeNameText(code));
        if (code == m_column.typeCode)
            selected = code - 1;
    }
    ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_TYPE, CB_SETCURSEL, (WPARAM)selected, 0);
    for (UINT id : {IDS_DB_NULLABLE, IDS_DB_NOT_NULLABLE})
        ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_NULLABLE, CB_ADDSTRING, 0, (LPARAM)LoadStringText(id).c_str());
    ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_NULLABLE, CB_SETCURSEL, m_column.nullable == 1 ? 0 : 1, 0);
    SetDlgItemText(IDC_DB_COLUMN_NAME, m_column.name);
    SetDlgItemText(IDC_DB_COLUMN_LENGTH, NumberText(m_column.length).c_str());
    SetDlgItemText(IDC_DB_COLUMN_SCALE, NumberText(m_column.scale).c_str());
    return TRUE;
}

void CDbColumnDlg::OnOK()
{
    CString name, length, scale;
    GetDlgItemText(IDC_DB_COLUMN_NAME, name);
    GetDlgItemText(IDC_DB_COLUMN_LENGTH, length);
    GetDlgItemText(IDC_DB_COLUMN_SCALE, scale);
    std::snprintf(m_column.name, sizeof m_column.name, "%s", name.GetString());
    if (name.IsEmpty()) {
        PromptMessageId(IDS_DB_COLUMN_NAME_EMPTY, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    int type = (int)::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_TYPE, CB_GETCURSEL, 0, 0);
    m_column.typeCode = type >= 0 ? type + 1 : 0;
    m_column.length = std::atoi(length.GetString());
    m_column.scale = std::atoi(scale.GetString());
    m_column.nullable = ::SendDlgItemMessage(m_hWnd, IDC_DB_COLUMN_NULLABLE, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
    EndDialog(IDOK);
}
