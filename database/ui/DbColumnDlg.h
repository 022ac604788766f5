// One column of a table definition (template 273): name, type, length,
// scale and whether it may be NULL.
#pragma once

#include "database/DbTableDef.h"
#include "platform/afx/ui/Dialog.h"

#define IDC_DB_COLUMN_NAME 1317
#define IDC_DB_COLUMN_TYPE 1325
#define IDC_DB_COLUMN_LENGTH 1320
#define IDC_DB_COLUMN_SCALE 1321
#define IDC_DB_COLUMN_NULLABLE 1326
#define IDS_DB_COLUMN_NAME_EMPTY 52019
#define IDS_DB_NULLABLE 51428
#define IDS_DB_NOT_NULLABLE 51429

class CDbColumnDlg : public CDialog {
public:
    explicit CDbColumnDlg(CWnd* parent = nullptr);

    void SetColumn(const CDbColumnDef& column) { m_column = column; }
    CDbColumnDef GetColumn() const { return m_column; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CDbColumnDef m_column;
};
