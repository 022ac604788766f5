// CRichEditCtrl: the framework's wrapper of the rich edit 2.0 control.
#pragma once

#include "platform/afx/ui/Wnd.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/RichEdit.h"

class CRichEditCtrl : public CWnd {
public:
    using CWnd::Create;
    // A rich edit 2.0 child (the class is registered first).
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Streams text in (SF_RTF, SF_TEXT, | SFF_SELECTION); answers the characters read.
    long StreamIn(int format, EDITSTREAM& es) { return (long)SendMessage(EM_STREAMIN, (WPARAM)format, (LPARAM)&es); }
    // Streams the text out (SF_RTF, SF_TEXT, | SFF_SELECTION); answers the bytes taken.
    long StreamOut(int format, EDITSTREAM& es) { return (long)SendMessage(EM_STREAMOUT, (WPARAM)format, (LPARAM)&es); }
    // Code page 932 text (CR LF ends a paragraph) in place of the selection.
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, (LPARAM)text); }
    void HideSelection(BOOL hide, BOOL permanent) { SendMessage(EM_HIDESELECTION, hide, permanent); }
    // NULL, 0: wrap to the window's width; NULL, 1: no wrap.
    BOOL SetTargetDevice(HDC dc, long lineWidth)
    {
        return (BOOL)SendMessage(EM_SETTARGETDEVICE, (WPARAM)dc, (LPARAM)lineWidth);
    }
    void LimitText(long limit = 0) { SendMessage(EM_EXLIMITTEXT, 0, (LPARAM)limit); }
    long GetLimitText() const { return (long)SendMessage(EM_GETLIMITTEXT, 0, 0); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return (BOOL)SendMessage(EM_SETREADONLY, readOnly, 0); }
    COLORREF SetBackgroundColor(BOOL systemColor, COLORREF color)
    {
        return (COLORREF)SendMessage(EM_SETBKGNDCOLOR, systemColor, (LPARAM)color);
    }
    DWORD SetEventMask(DWORD mask) { return (DWORD)SendMessage(EM_SETEVENTMASK, 0, (LPARAM)mask); }
    DWORD GetEventMask() const { return (DWORD)SendMessage(EM_GETEVENTMASK, 0, 0); }
    void SetSel(long start, long end)
    {
        CHARRANGE r{(LONG)start, (LONG)end};
        SendMessage(EM_EXSETSEL, 0, (LPARAM)&r);
    }
    void GetSel(long& start, long& end) const
    {
        CHARRANGE r{0, 0};
        SendMessage(EM_EXGETSEL, 0, (LPARAM)&r);
        start = r.cpMin;
        end = r.cpMax;
    }
    long GetTextLength() const { return (long)SendMessage(WM_GETTEXTLENGTH, 0, 0); }
    long GetTextLengthEx(DWORD flags, UINT codePage = (UINT)-1) const
    {
        GETTEXTLENGTHEX g{flags, codePage == (UINT)-1 ? 1200u : codePage};
        return (long)SendMessage(EM_GETTEXTLENGTHEX, (WPARAM)&g, 0);
    }
    BOOL GetModify() const { return (BOOL)SendMessage(EM_GETMODIFY, 0, 0); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified, 0); }
};
