// Window helpers shared by views and pages: an edit that hands keys and wheel
// turns to its owner, RTF loading into a rich edit, text measurement.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dc.h"

class CRichEditCtrl;

// What a key-forwarding edit calls on its owner.
class IKeyForwardTarget {
public:
    virtual ~IKeyForwardTarget() = default;
    virtual void OnForwardedKey(DWORD value, UINT key, UINT repeat, UINT flags) = 0;
    // 0 up, 1 down.
    virtual void OnForwardedScroll(int direction) = 0;
};

class CKeyForwardEdit : public CEdit {
public:
    DWORD m_value = 0;
    IKeyForwardTarget* m_target = nullptr;

    BOOL ForwardWheel(UINT flags, short delta, CPoint point);

protected:
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT key, UINT repeat, UINT flags);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point) { return ForwardWheel(flags, delta, point); }
    afx_msg void OnSetFocus(CWnd* old) { CEdit::OnSetFocus(old); }
    DECLARE_MESSAGE_MAP()
};

// Streams `text` into the control as RTF and hides the selection; `text` is empty afterwards.
void StreamRtfIntoRichEdit(CRichEditCtrl* control, CString& text);
// The size of `text` in the window's font; (0, 0) without a window.
CSize MeasureTextInWindowFont(CWnd* window, const CString& text);
void LimitEditText(CEdit* edit, UINT limit);

// Ctrl+Tab (Ctrl+Shift+Tab) in a dialog with a tab control: a key-down of Tab
// with Ctrl held selects the next (previous) tab, wrapping around, by a
// left-button press on that tab. TRUE when the key was taken.
BOOL CycleTabsOnCtrlTab(const MSG* msg, CTabCtrl& tab);
