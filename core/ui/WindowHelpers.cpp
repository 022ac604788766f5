#include "core/ui/WindowHelpers.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/RichEditCtrl.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsLetterOrDigit(UINT key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

DWORD CALLBACK HandOverText(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given)
{
    CString& text = *reinterpret_cast<CString*>(cookie);
    LONG length = text.GetLength();
    if (wanted < 0)
        wanted = 0;
    LONG count = std::min(length, wanted);
    std::memcpy(buffer, (LPCSTR)text, (size_t)count);
    *given = count;
    if (count >= length)
        text.Empty();
    else
        text = text.Mid(count);
    return 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CKeyForwardEdit, CEdit)
    ON_WM_MOUSEWHEEL()
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

void CKeyForwardEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (m_target && (!IsLetterOrDigit(key) || control))
        m_target->OnForwardedKey(m_value, key, repeat, flags);
    Default();
}

void CKeyForwardEdit::OnChar(UINT key, UINT repeat, UINT flags)
{
    if (m_target && IsLetterOrDigit(key))
        m_target->OnForwardedKey(m_value, key, repeat, flags);
    Default();
}

BOOL CKeyForwardEdit::ForwardWheel(UINT, short delta, CPoint)
{
    if (m_target && delta >= 1)
        m_target->OnForwardedScroll(0);
    else if (m_target && delta < 0)
        m_target->OnForwardedScroll(1);
    return (BOOL)Default();
}

void StreamRtfIntoRichEdit(CRichEditCtrl* control, CString& text)
{
    if (!control || !control->GetSafeHwnd())
        return;
    EDITSTREAM stream{(DWORD_PTR)&text, 0, HandOverText};
    control->StreamIn(SF_RTF, stream);
    control->HideSelection(TRUE, TRUE);
}

CSize MeasureTextInWindowFont(CWnd* window, const CString& text)
{
    if (!window || !window->GetSafeHwnd())
        return CSize(0, 0);
    CClientDC dc(window);
    int saved = dc.SaveDC();
    LOGFONT logFont{};
    CFont font;
    HFONT current = (HFONT)window->SendMessage(WM_GETFONT);
    if (current && ::GetObject(current, sizeof(logFont), &logFont))
        font.CreateFontIndirect(&logFont);
    if (font.GetSafeHandle())
        dc.SelectObject(&font);
    CSize size = dc.GetTextExtent(text);
    dc.RestoreDC(saved);
    return size;
}

void LimitEditText(CEdit* edit, UINT limit)
{
    if (edit)
        edit->SendMessage(EM_LIMITTEXT, limit, 0);
}

BOOL CycleTabsOnCtrlTab(const MSG* msg, CTabCtrl& tab)
{
    if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB || !(::GetKeyState(VK_CONTROL) & 0x8000) ||
        !tab.m_hWnd)
        return FALSE;
    int count = tab.GetItemCount();
    if (count <= 0)
        return TRUE;
    int current = tab.GetCurSel();
    int target = (::GetKeyState(VK_SHIFT) & 0x8000) ? (current <= 0 ? count - 1 : current - 1)
                                                    : (current + 1 >= count ? 0 : current + 1);
    RECT rect{};
    tab.GetItemRect(target, &rect);
    // Inside the tab: its corner lies under the selected neighbour, which
    // is drawn (and hit) larger.
    int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
    tab.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    tab.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    return TRUE;
}
