#include "sectortools/ui/AnimateProgressDlg.h"

#include "platform/afx/AfxString.h"

CAnimateProgressDlg::CAnimateProgressDlg(CWnd* parent) : CDialog(IDD_ANIMATE_PROGRESS, parent), m_parent(parent) {}

CAnimateProgressDlg::~CAnimateProgressDlg()
{
    if (m_progress.m_hWnd)
        m_progress.DestroyWindow();
    if (m_animation.m_hWnd)
        m_animation.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CAnimateProgressDlg::Create(int textId)
{
    m_textId = textId;
    return CDialog::Create(m_templateId, m_parent);
}

BOOL CAnimateProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_textId != -1) {
        CString text;
        text.LoadString(UINT(m_textId));
        SetDlgItemText(IDC_ANIMATE_TEXT, text);
    }
    if (CWnd* place = GetDlgItem(IDC_ANIMATE_PLACE)) {
        place->GetClientRect(&m_placeRect);
        m_animation.Create(WS_CHILD | WS_VISIBLE | ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY, m_placeRect, place,
                           IDC_ANIMATE_CONTROL);
        if (m_animation.Open(IDR_WAIT_ANIMATION))
            m_animation.Play(0, UINT(-1), UINT(-1));
    }
    if (GetDlgItem(IDC_ANIMATE_BAR))
        m_progress.SubclassDlgItem(IDC_ANIMATE_BAR, this);
    CenterWindow();
    return TRUE;
}

BOOL CAnimateProgressDlg::HideProgressBar()
{
    if (CWnd* bar = GetDlgItem(IDC_ANIMATE_BAR))
        bar->ShowWindow(SW_HIDE);
    return TRUE;
}
