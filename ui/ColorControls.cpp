#include "ui/ColorControls.h"

#include "platform/afx/ui/Dc.h"
#include "platform/win32/StringTable.h"

#include <cstring>

namespace {

void RedrawNow(CWnd* wnd)
{
    if (wnd->GetSafeHwnd())
        ::RedrawWindow(wnd->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void RemakeBrush(CBrush& brush, COLORREF color)
{
    brush.DeleteObject();
    brush.CreateSolidBrush(color);
}

} // namespace

// ----- CColorEdit -----

BEGIN_MESSAGE_MAP(CColorEdit, CEdit)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CColorEdit::CColorEdit() : m_bkColor(GetSysColor(COLOR_BTNFACE))
{
    m_bkBrush.CreateSolidBrush(m_bkColor);
}

void CColorEdit::SetBkColor(COLORREF color)
{
    m_bkColor = color;
    RemakeBrush(m_bkBrush, color);
    RedrawNow(this);
}

void CColorEdit::SetTextColor(COLORREF color)
{
    m_textColor = color;
    RedrawNow(this);
}

HBRUSH CColorEdit::CtlColor(CDC* dc, UINT)
{
    dc->SetBkColor(m_bkColor);
    dc->SetTextColor(m_textColor);
    return (HBRUSH)m_bkBrush.GetSafeHandle();
}

// ----- CColorStatic -----

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CColorStatic::CColorStatic()
{
    m_bkBrush.CreateSolidBrush(m_bkColor);
}

void CColorStatic::SetBkColor(COLORREF color)
{
    m_bkColor = color;
    RemakeBrush(m_bkBrush, color);
    RedrawNow(this);
}

void CColorStatic::SetTextColor(COLORREF color)
{
    m_textColor = color;
    RedrawNow(this);
}

HBRUSH CColorStatic::CtlColor(CDC* dc, UINT)
{
    dc->SetBkColor(m_bkColor);
    dc->SetTextColor(m_textColor);
    return (HBRUSH)m_bkBrush.GetSafeHandle();
}

// ----- CColorTabCtrl -----

BEGIN_MESSAGE_MAP(CColorTabCtrl, CTabCtrl)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CColorTabCtrl::CColorTabCtrl()
{
    m_bkBrush.CreateSolidBrush(m_bkColor);
}

void CColorTabCtrl::SetBkColor(COLORREF color)
{
    m_bkColor = color;
    RemakeBrush(m_bkBrush, color);
}

BOOL CColorTabCtrl::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, &m_bkBrush);
    dc->SetBkColor(m_bkColor);
    return TRUE;
}

CString CColorTabCtrl::TabText(int index) const
{
    char text[kMaxTabText + 1] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = (int)sizeof text;
    if (!GetItem(index, &item))
        return CString();
    text[kMaxTabText] = 0;
    return CString(text);
}

void CColorTabCtrl::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    CString text = TabText((int)item->itemID);
    dc->SetBkColor(m_bkColor);
    dc->TextOut(item->rcItem.left + 5, item->rcItem.top + 4, text);
}

// ----- SetWindowTextById -----

void SetWindowTextById(HWND window, UINT stringId)
{
    if (!window)
        return;
    std::string text = LoadStringText(stringId);
    ::SetWindowText(window, text.c_str());
}
