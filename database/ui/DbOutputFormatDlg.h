// The output-format question of a database repair (template 742): an Access
// file, an Excel file or CSV files.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "ui/ImageButton.h"

#define IDC_DB_FORMAT_ACCESS 2017
#define IDC_DB_FORMAT_EXCEL 2019
#define IDC_DB_FORMAT_CSV 2020
#define IDS_DB_NO_ACCESS_DRIVER 51396 // "MS Accessﾌｧｲﾙとして修復 (ODBCﾄﾞﾗｲﾊﾞなし)"

class CDbOutputFormatDlg : public CDialog {
public:
    explicit CDbOutputFormatDlg(CWnd* parent = nullptr);

    // The chosen DbOutputMode: 7 Access (at start when an Access driver is
    // installed, else 6 Excel), 6 Excel, 3 CSV.
    int m_mode = 7;
    CImageButton m_okButton;
    CImageButton m_cancelButton;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnAccess();
    afx_msg void OnExcel();
    afx_msg void OnCsv();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    DECLARE_MESSAGE_MAP()
};
