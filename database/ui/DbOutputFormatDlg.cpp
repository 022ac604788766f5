#include "database/ui/DbOutputFormatDlg.h"

#include "database/DbTableExtractor.h"
#include "platform/odbc/Odbc.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/Gdi.h"
#include "resources/resource.h"

namespace {

constexpr COLORREF kButtonColor = RGB(245, 245, 245);
constexpr COLORREF kPageColor = RGB(255, 255, 255);

HBRUSH WhiteBrush()
{
    static HBRUSH brush = CreateSolidBrush(kPageColor);
    return brush;
}

} // namespace

BEGIN_MESSAGE_MAP(CDbOutputFormatDlg, CDialog)
    ON_BN_CLICKED(IDC_DB_FORMAT_ACCESS, OnAccess)
    ON_BN_CLICKED(IDC_DB_FORMAT_EXCEL, OnExcel)
    ON_BN_CLICKED(IDC_DB_FORMAT_CSV, OnCsv)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDbOutputFormatDlg::CDbOutputFormatDlg(CWnd* parent) : CDialog(IDD_DB_OUTPUT_FORMAT, parent) {}

BOOL CDbOutputFormatDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    struct {
        CImageButton& button;
        int id;
        int icon;
    } buttons[] = {{m_okButton, IDOK, IDI_OK}, {m_cancelButton, IDCANCEL, IDI_CANCEL}};
    for (auto& b : buttons) {
        if (!::GetDlgItem(m_hWnd, b.id))
            continue;
        b.button.SubclassDlgItem(b.id, this);
        b.button.SetBkColor(kButtonColor, TRUE);
        b.button.SetFlat(FALSE, TRUE);
        b.button.SetIconIds(b.icon, b.icon, 16, 16);
    }
    // Access files are written by an installed ODBC driver only; without
    // one the choice is greyed and says why, and Excel comes first.
    const bool access = IsOdbcDriverInstalled(DB_ACCESS_DRIVER_NAME);
    if (!access) {
        if (HWND radio = ::GetDlgItem(m_hWnd, IDC_DB_FORMAT_ACCESS)) {
            ::EnableWindow(radio, FALSE);
            ::SetWindowText(radio, LoadStringText(IDS_DB_NO_ACCESS_DRIVER).c_str());
        }
    }
    m_mode = access ? DB_OUTPUT_ACCESS : DB_OUTPUT_EXCEL;
    CheckRadioButton(IDC_DB_FORMAT_ACCESS, IDC_DB_FORMAT_CSV, access ? IDC_DB_FORMAT_ACCESS : IDC_DB_FORMAT_EXCEL);
    return TRUE;
}

void CDbOutputFormatDlg::OnAccess()
{
    m_mode = DB_OUTPUT_ACCESS;
}

void CDbOutputFormatDlg::OnExcel()
{
    m_mode = DB_OUTPUT_EXCEL;
}

void CDbOutputFormatDlg::OnCsv()
{
    m_mode = DB_OUTPUT_CSV;
}

HBRUSH CDbOutputFormatDlg::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)
        return nullptr;
    if (dc)
        dc->SetBkColor(kPageColor);
    return WhiteBrush();
}
