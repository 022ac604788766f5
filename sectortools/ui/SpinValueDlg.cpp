#include "sectortools/ui/SpinValueDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"

#include <cstdlib>

namespace {
const UINT IDS_OUT_OF_RANGE = 51325;
const int kMinimum = 1, kMaximum = 10;
}

CSpinValueDlg::CSpinValueDlg(CWnd* parent) : CDialog(IDD_SPIN_VALUE, parent) {}

void CSpinValueDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SPIN_VALUE_EDIT, m_edit);
    DDX_Control(dx, IDC_SPIN_VALUE_SPIN, m_spin);
    // The edit's text as a decimal number, whichever way data goes.
    char text[16] = {};
    ::GetWindowText(m_edit.m_hWnd, text, sizeof text);
    m_value = (int)strtol(text, nullptr, 10);
}

BOOL CSpinValueDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_edit.SetWindowText("4");
    m_spin.SetBuddy(&m_edit);
    m_spin.SetRange(kMinimum, kMaximum);
    m_edit.LimitText(2);
    return TRUE;
}

void CSpinValueDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_value <= 0 || m_value > kMaximum) {
        PromptMessageId(IDS_OUT_OF_RANGE, MB_OK);
        return;
    }
    EndDialog(IDOK);
}
