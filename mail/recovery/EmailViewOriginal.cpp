#include "mail/recovery/EmailViewOriginal.h"

#include "mail/stores/MailStoreDetect.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "resources/resource.h"
#include "ui/DialogColors.h"

BEGIN_MESSAGE_MAP(CEmailViewOriginal, CPropertyPage)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CEmailViewOriginal::CEmailViewOriginal() : CPropertyPage(IDD_EMAIL_VIEW_ORIGINAL) {}

void CEmailViewOriginal::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_VIEW_ORIGINAL, m_richEdit);
}

BOOL CEmailViewOriginal::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (m_storeType == MAIL_STORE_PST)
        SetWindowText("Html");
    ShowText();
    m_firstPaint = 1;
    return TRUE;
}

void CEmailViewOriginal::ShowText()
{
    if (!m_richEdit.m_hWnd)
        return;
    // The mode changes only on an empty control.
    m_richEdit.SetWindowText("");
    m_richEdit.SetTextMode(TM_PLAINTEXT);
    // The whole message, however long.
    const long length = (long)m_text.GetLength();
    if (length >= m_richEdit.GetLimitText())
        m_richEdit.LimitText(length + 1);
    m_richEdit.SetWindowText(m_text);
}

void CEmailViewOriginal::OnPaint()
{
    const bool first = m_firstPaint != 0;
    m_firstPaint = 0;
    Default();
    if (first && m_richEdit.m_hWnd)
        m_richEdit.SetSel(0, 0);
}

HBRUSH CEmailViewOriginal::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    if (kind == CTLCOLOR_DLG) {
        if (dc)
            dc->SetBkColor(kDialogGrey);
        return (HBRUSH)DialogGreyBrush();
    }
    if (kind == CTLCOLOR_STATIC) {
        if (dc)
            dc->SetBkColor(RGB(255, 255, 255));
        return (HBRUSH)::GetStockObject(WHITE_BRUSH);
    }
    return (HBRUSH)Default();
}
