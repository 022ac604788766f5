#include "ui/ProtectedLineEdit.h"

BEGIN_MESSAGE_MAP(CProtectedLineEdit, CEdit)
    ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

bool CProtectedLineEdit::EditsOnKeyDown(WPARAM key)
{
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (key) {
    case VK_DELETE: return true;
    case VK_INSERT: return shift;
    case 'V':
    case 'X': return control;
    default: return false;
    }
}

BOOL CProtectedLineEdit::PreTranslateMessage(MSG* msg)
{
    if (msg->hwnd == m_hWnd) {
        if (msg->message == WM_KEYDOWN) {
            // Where the selection ends; a selection reaching back into the
            // protected lines counts as on them (typing would replace them).
            int start = 0, end = 0;
            GetSel(start, end);
            if (LineFromChar(end) > m_lastProtectedLine && LineFromChar(start) > m_lastProtectedLine) {
                m_blockKeys = FALSE;
            } else {
                const WPARAM key = msg->wParam;
                m_blockKeys = !(key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN);
            }
            // The dialog manager leaves the keys that edit on key-down to the control: keep them here.
            if (m_blockKeys && EditsOnKeyDown(msg->wParam))
                return TRUE;
        } else if (msg->message == WM_CHAR && m_blockKeys) {
            // A control that wants no keys gets no characters from the dialog manager.
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

UINT CProtectedLineEdit::OnGetDlgCode()
{
    if (m_blockKeys)
        return 0;
    return CEdit::OnGetDlgCode();
}
