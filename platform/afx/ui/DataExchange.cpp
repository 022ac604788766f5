/*
 * Moves values between a dialog's controls and its variables, in the direction given by
 * m_bSaveAndValidate: control to variable when set, variable to control when clear. The DDX
 * functions look up their control through PrepareCtrl or PrepareEditCtrl, which also remember it
 * as the last one. A check that fails shows a message and calls Fail, which returns the focus to
 * that last control and throws. A DDV check therefore has to come right after the DDX call for the
 * same control.
 */
#include "platform/afx/ui/DataExchange.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"

#include <cerrno>
#include <cstdlib>

namespace {

void Tell(const char16_t* text)
{
    AfxMessageBox(WideToAnsiString(text).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Accepts one decimal number with blanks or tabs around it and leaves out untouched on failure. "
// 42 " gives 42, while an empty text, "42x" and a number outside the limits are refused.
bool ParseInteger(const CString& text, long long minValue, long long maxValue, long long& out)
{
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p)
        return false;
    // strtoll reports overflow only by setting errno, so an old value must be cleared first.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(p, &end, 10);
    if (errno || end == p)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end || v < minValue || v > maxValue)
        return false;
    out = v;
    return true;
}

// Shared by the integer overloads, which pass their type's limits. Fail throws, so on bad input
// value keeps what it had.
void TextInteger(CDataExchange* dx, int id, long long& value, long long minValue, long long maxValue)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        CString text;
        CWnd::FromHandle(h)->GetWindowText(text);
        long long v;
        if (!ParseInteger(text, minValue, maxValue, v)) {
            Tell(u"整数を入力してください。");
            dx->Fail();
        }
        value = v;
    } else {
        CString text;
        text.Format("%lld", value);
        ::SetWindowText(h, text);
    }
}

} // namespace

HWND CDataExchange::PrepareCtrl(int id)
{
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_idLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND h = PrepareCtrl(id);
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail()
{
    if (m_idLastControl && ::IsWindow(m_idLastControl)) {
        ::SetFocus(m_idLastControl);
        // A range from 0 to -1 selects the whole text, so that typing replaces it.
        if (m_bEditLastControl)
            ::SendMessage(m_idLastControl, EM_SETSEL, 0, -1);
    }
    // Thrown as a pointer, so the handler has to catch CUserException* or a base pointer and
    // dispose of the object.
    throw new CUserException;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // A control that already has its window is left alone, so repeated exchanges in either
    // direction attach it only once.
    if (control.m_hWnd)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (h)
        control.SubclassWindow(h);
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate)
        CWnd::FromHandle(h)->GetWindowText(value);
    else
        ::SetWindowText(h, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    long long v = value;
    // The limits are those of a 32-bit int, so the cast back loses nothing.
    TextInteger(dx, id, v, -0x80000000LL, 0x7FFFFFFFLL);
    value = (int)v;
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    long long v = value;
    TextInteger(dx, id, v, 0, 0xFFFFFFFFLL);
    value = (UINT)v;
}

void DDX_Text(CDataExchange* dx, int id, long long& value)
{
    TextInteger(dx, id, value, INT64_MIN, INT64_MAX);
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate)
        value = (int)::SendMessage(h, BM_GETCHECK, 0, 0);
    else
        ::SendMessage(h, BM_SETCHECK, (WPARAM)value, 0);
}

// The value is the zero-based place of the checked button in the group that starts at id, or -1 if
// none is checked. Loading 1 checks the second button and clears the others.
void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    HWND first = dx->PrepareCtrl(id);
    if (!first)
        return;
    HWND dialog = dx->m_pDlgWnd->m_hWnd;
    if (dx->m_bSaveAndValidate)
        value = -1;
    HWND h = first;
    // The walk normally ends on coming back to the first button; the bound of 1000 stops it if
    // that never happens.
    for (int index = 0; h && index < 1000; ++index) {
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessage(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        h = ::GetNextDlgGroupItem(dialog, h, FALSE);
        if (h == first)
            break;
    }
}

// When saving, a text that is too long is refused; when loading, the limit is set on the last edit
// control so that typing stops there.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    if (dx->m_bSaveAndValidate) {
        if (value.GetLength() > maxChars) {
            CString text;
            text.Format("%d", maxChars);
            std::u16string msg = AnsiToWide(text.GetString()) + u" 文字以内で入力してください。";
            Tell(msg.c_str());
            dx->Fail();
        }
    } else if (dx->m_idLastControl && dx->m_bEditLastControl) {
        ::SendMessage(dx->m_idLastControl, EM_LIMITTEXT, (WPARAM)maxChars, 0);
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue)
{
    DDV_MinMaxLongLong(dx, value, minValue, maxValue);
}

void DDV_MinMaxLongLong(CDataExchange* dx, long long value, long long minValue, long long maxValue)
{
    // Values are not checked while loading. Both limits are allowed: with 1 to 10, 10 passes and
    // 11 fails.
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString text;
    text.Format("%lld", minValue);
    CString upper;
    upper.Format("%lld", maxValue);
    std::u16string msg = AnsiToWide(text.GetString()) + u" から " + AnsiToWide(upper.GetString()) +
                         u" までの整数を入力してください。";
    Tell(msg.c_str());
    dx->Fail();
}
