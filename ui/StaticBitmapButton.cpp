#include "ui/StaticBitmapButton.h"

#include "ui/ControlTip.h"
#include "ui/PageUtilities.h"

BEGIN_MESSAGE_MAP(CStaticBitmapButton, CStatic)
    ON_WM_NCHITTEST()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
END_MESSAGE_MAP()

BOOL CStaticBitmapButton::SetBitmapIds(UINT upId, UINT downId)
{
    m_bmpUp.DeleteObject();
    m_bmpDown.DeleteObject();
    if (!m_bmpUp.LoadBitmap(upId))
        return FALSE;
    if (downId != 0)
        return m_bmpDown.LoadBitmap(downId);
    return TRUE;
}

void CStaticBitmapButton::SizeToBitmap()
{
    SizeWindowToBitmap(*this, m_bmpUp);
}

void CStaticBitmapButton::SetToolTipText(int enable, LPCSTR text)
{
    if (text)
        m_toolTipText = text;
    m_toolTipOn = enable;
    EnableControlTip(m_toolTip, *this, enable, m_toolTipText, true);
}

void CStaticBitmapButton::MakePaintedStatic()
{
    DWORD type = GetStyle() & SS_TYPEMASK;
    if (type != SS_BITMAP && type != SS_ICON && type != SS_OWNERDRAW)
        ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

void CStaticBitmapButton::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    MakePaintedStatic();
}

int CStaticBitmapButton::OnCreate(LPCREATESTRUCT)
{
    int result = (int)Default();
    if (result != -1)
        MakePaintedStatic();
    if (result != -1 && m_toolTipOn == 1)
        SetToolTipText(1);
    return result;
}

LRESULT CStaticBitmapButton::OnNcHitTest(CPoint)
{
    return HTCLIENT;
}

BOOL CStaticBitmapButton::IsInside(CPoint point) const
{
    return IsInClientArea(*this, point);
}

void CStaticBitmapButton::SetPressed(int pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Invalidate(FALSE);
}

void CStaticBitmapButton::OnLButtonDown(UINT flags, CPoint point)
{
    m_tracking = 1;
    ::SetCapture(m_hWnd);
    if (IsInside(point)) {
        m_pressed = 1;
        Invalidate(FALSE);
    } else {
        m_pressed = 0;
    }
    RelayToControlTip(m_toolTip, m_hWnd, WM_LBUTTONDOWN, flags, point);
}

void CStaticBitmapButton::OnMouseMove(UINT flags, CPoint point)
{
    if (m_tracking)
        SetPressed(IsInside(point) ? 1 : 0);
    RelayMoveToControlTip(m_toolTip, m_hWnd, m_tipShown, flags, point);
}

void CStaticBitmapButton::OnLButtonUp(UINT, CPoint point)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    BOOL wasTracking = m_tracking;
    m_tracking = 0;
    m_pressed = 0;
    if (wasTracking && IsInside(point)) {
        HWND self = m_hWnd;
        HWND parent = ::GetParent(self);
        if (parent)
            ::SendMessage(parent, WM_COMMAND, (WPARAM)GetDlgCtrlID(), 0);
        if (!::IsWindow(self))
            return; // the click closed the dialog
    }
    Invalidate(FALSE);
}

void CStaticBitmapButton::OnPaint()
{
    CPaintDC dc(this);
    CBitmap& bitmap = m_pressed == 1 ? m_bmpDown : m_bmpUp;
    if (!bitmap.GetSafeHandle())
        return;
    RECT client{};
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* old = memory.SelectObject(&bitmap);
    dc.BitBlt(0, 0, client.right - client.left, client.bottom - client.top, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

void CStaticBitmapButton::OnKeyDown(UINT key, UINT, UINT)
{
    if (key == VK_SPACE)
        SetPressed(1);
    Default();
}

void CStaticBitmapButton::OnKeyUp(UINT key, UINT, UINT)
{
    if (key == VK_SPACE)
        SetPressed(0);
    Default();
}
