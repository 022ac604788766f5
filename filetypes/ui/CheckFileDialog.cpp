/*
 * Extends the common file dialog with a child template that holds a check box, and mirrors the box
 * in m_check, which the caller reads after DoModal returns.
 */
#include "filetypes/ui/CheckFileDialog.h"

#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CCheckFileDialog, CFileDialog)
    ON_BN_CLICKED(IDC_CFL_ADD_TO_LIST, OnCheck)
END_MESSAGE_MAP()

CCheckFileDialog::CCheckFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                                   LPCSTR filter, CWnd* parent)
    : CFileDialog(openFileDialog, defaultExtension, fileName, flags, filter, parent)
{
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_OPEN_CFL_CHILD);
}

void CCheckFileDialog::DoDataExchange(CDataExchange* dx)
{
    CFileDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_CFL_ADD_TO_LIST, m_check);
}

BOOL CCheckFileDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    return TRUE;
}

void CCheckFileDialog::OnCheck()
{
    // Each click flips the value, so it follows the box without an UpdateData call.
    m_check = m_check ? 0 : 1;
}
