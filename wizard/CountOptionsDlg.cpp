/*
 * Keeps a number edit and its spin together and checks the number when OK is pressed. Each
 * UpdateData runs DoDataExchange, which reads the edit anew into m_number; OnOK depends on that
 * value and, when it is out of range, prompts and leaves the dialog open. Text without a leading
 * number reads as 0 and is refused.
 */
#include "wizard/CountOptionsDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "resources/resource.h"

#include <climits>

int LeadingInteger(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long value = 0;
    // Digits stop counting once the value passes INT_MAX, so long long cannot overflow:
    // 99999999999 stops at 9999999999 and becomes INT_MAX.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    if (value > INT_MAX)
        value = INT_MAX;
    return int(negative ? -value : value);
}

CCountOptionsDlg::CCountOptionsDlg(CWnd* parent) : CDialog(IDD_COUNT_OPTIONS, parent) {}

void CCountOptionsDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_COUNT_SPIN, m_spin);
    DDX_Control(dx, IDC_COUNT_EDIT, m_edit);
    DDX_Check(dx, IDC_COUNT_OPTION_1, m_option1);
    DDX_Check(dx, IDC_COUNT_OPTION_2, m_option2);
    DDX_Check(dx, IDC_COUNT_OPTION_3, m_option3);
    // Read in both directions, never written.
    char text[32] = {};
    ::GetWindowText(m_edit.m_hWnd, text, sizeof text);
    m_number = LeadingInteger(text);
}

BOOL CCountOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_edit.SetWindowText("2");
    m_spin.SetBuddy(&m_edit);
    m_spin.SetRange(1, 10);
    // Taking the buddy writes the spin's position into it: keep the two at 2.
    m_spin.SetPos(2);
    m_edit.SetWindowText("2");
    m_edit.LimitText(2);
    return TRUE;
}

void CCountOptionsDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_number < 1 || m_number > 10) {
        PromptMessageId(IDS_COUNT_OUT_OF_RANGE, MB_OK);
        return;
    }
    EndDialog(IDOK);
}
