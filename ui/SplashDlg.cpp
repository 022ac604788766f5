#include "ui/SplashDlg.h"

#include "platform/afx/ui/Dc.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CSplashDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSplashDlg::CSplashDlg(CWnd* parent) : CDialog(IDD_SPLASH, parent) {}

BOOL CSplashDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_picture.LoadBitmap(IDB_SPLASH);
    BITMAP info{};
    if (m_picture.GetSafeHandle() && m_picture.GetBitmap(&info))
        SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centred on the screen.
    RECT window{};
    GetWindowRect(&window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    SetWindowPos(nullptr, (::GetSystemMetrics(SM_CXSCREEN) - w) / 2, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_ticks = 0;
    SetTimer(kTimerId, kTickMs);
    return TRUE;
}

void CSplashDlg::OnPaint()
{
    CPaintDC dc(this);
    BITMAP info{};
    if (!m_picture.GetSafeHandle() || !m_picture.GetBitmap(&info))
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return;
    CBitmap* old = memory.SelectObject(&m_picture);
    dc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

void CSplashDlg::OnTimer(UINT_PTR id)
{
    if (id != kTimerId) {
        CDialog::OnTimer(id);
        return;
    }
    const bool last = m_ticks > 30;
    ++m_ticks;
    if (last) {
        KillTimer(kTimerId);
        EndDialog(IDCANCEL);
    }
}

void CSplashDlg::OnDestroy()
{
    KillTimer(kTimerId);
    CDialog::OnDestroy();
}
