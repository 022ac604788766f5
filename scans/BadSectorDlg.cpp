#include "scans/BadSectorDlg.h"

#include "platform/afx/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CBadSectorDlg, CDialog)
    ON_BN_CLICKED(BADSECTOR_STOP, OnStop)
    ON_BN_CLICKED(BADSECTOR_RETRY, OnRetry)
    ON_BN_CLICKED(BADSECTOR_SKIP, OnSkip)
    ON_BN_CLICKED(IDC_BAD_SECTOR_SKIP_ALL, OnSkipAll)
END_MESSAGE_MAP()

CBadSectorDlg::CBadSectorDlg(CWnd* parent) : CDialog(IDD_BAD_SECTOR, parent) {}

void CBadSectorDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_BAD_SECTOR_TEXT, m_message);
}

void CBadSectorDlg::Answer(int answer)
{
    m_answer = answer;
    CDialog::OnOK();
}

int CBadSectorDialogPrompt::AskBadSector(ULONGLONG, const std::string& text)
{
    CBadSectorDlg dialog;
    dialog.m_message = text.c_str();
    dialog.DoModal();
    return dialog.m_answer;
}

void InstallBadSectorDialog()
{
    static CBadSectorDialogPrompt prompt;
    SetBadSectorPrompt(&prompt);
}
