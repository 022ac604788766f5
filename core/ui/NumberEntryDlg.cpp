/*
 * Runs a dialog that takes a whole number and three check-box options. OnInitDialog presets 5 and
 * ties the spin button to the edit; OnOK pulls the controls into the members through UpdateData
 * and closes only if the number is in range.
 */
#include "core/ui/NumberEntryDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"

#include <cstdlib>

namespace {
const UINT IDS_OUT_OF_RANGE = 51325;
const int kMinimum = 1, kMaximum = 10;
}

CNumberEntryDlg::CNumberEntryDlg(CWnd* parent) : CDialog(IDD_NUMBER_ENTRY, parent) {}

void CNumberEntryDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_NUMBER_EDIT, m_edit);
    DDX_Control(dx, IDC_NUMBER_SPIN, m_spin);
    DDX_Check(dx, IDC_NUMBER_OPTION_1, m_option1);
    DDX_Check(dx, IDC_NUMBER_OPTION_2, m_option2);
    DDX_Check(dx, IDC_NUMBER_OPTION_3, m_option3);
    // The edit's text as a decimal number, read whichever way data goes.
    char text[16] = {};
    ::GetWindowText(m_edit.m_hWnd, text, sizeof text);
    // Empty or non-numeric text gives 0, which OnOK refuses as below the minimum.
    m_number = (int)strtol(text, nullptr, 10);
}

BOOL CNumberEntryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_edit.SetWindowText("5");
    m_spin.SetBuddy(&m_edit);
    m_spin.SetRange(kMinimum, kMaximum);
    // Two characters are just enough for the maximum, 10.
    m_edit.LimitText(2);
    return TRUE;
}

void CNumberEntryDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_number < kMinimum || m_number > kMaximum) {
        PromptMessageId(IDS_OUT_OF_RANGE, MB_OK);
        return;
    }
    EndDialog(IDOK);
}
