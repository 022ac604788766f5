// Text statics that look and act like web links: underlined, coloured, a
// hand cursor, and a click opens the target with the shell. CHyperLink shows
// its target in a tooltip and remembers a visit; CHyperLink2 changes colour
// while the mouse is over it and records no visit.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"

// Values shared by every link of one class.
struct HyperLinkClassValues {
    COLORREF link = RGB(0, 0, 255);
    COLORREF visited = RGB(128, 0, 128);
    COLORREF hover = RGB(255, 0, 0);
    COLORREF active = RGB(0xB4, 0x14, 0x00);
    HCURSOR cursor = nullptr;
    int cursorTried = 0;
};

// What both link classes have in common: colours, the underlined font and
// the colour query, the target, opening it, the hand cursor.
class CLinkStatic : public CStatic {
public:
    CLinkStatic();
    ~CLinkStatic() override;

    int m_trackMouse = 1;
    COLORREF m_linkColor;
    int m_visited = 0;
    int m_underline = 1;
    CString m_url;
    CFont m_linkFont;
    int m_tipShown = 0;

protected:
    virtual HyperLinkClassValues& ClassValues() const = 0;
    // The colour query of a text static: the link font, the current colour,
    // no background; other statics leave it to the parent.
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    // The shell's "open" of m_url; FALSE (after the beep) when it failed.
    BOOL OpenTarget();
    void SetCurrentColor(COLORREF color);
    COLORREF RestingColor() const;
    BOOL IsInside(CPoint point) const;
    // Asks for WM_MOUSELEAVE, which puts the resting colour back.
    void TrackLeave();
    // The class-wide colours; this link takes the link colour now.
    void SetClassColors(COLORREF link, COLORREF visited, COLORREF hover);

    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnMouseLeave();
    DECLARE_MESSAGE_MAP()
};

// One link class: its own class-wide values, colours set for the class.
template <class Link>
class CLinkStaticOf : public CLinkStatic {
public:
    CLinkStaticOf() { m_linkColor = Values().link; }
    // Class-wide colours; this link takes the link colour now.
    Link& SetColors(COLORREF link, COLORREF visited, COLORREF hover)
    {
        SetClassColors(link, visited, hover);
        return static_cast<Link&>(*this);
    }
    void SetURL(LPCSTR text) { m_url = text; }

    static HyperLinkClassValues& Values()
    {
        static HyperLinkClassValues values;
        return values;
    }

protected:
    HyperLinkClassValues& ClassValues() const override { return Values(); }
};

class CHyperLink : public CLinkStaticOf<CHyperLink> {
public:
    // 1: a tip showing m_url (always shown, 250 ms); anything else: no tip.
    void SetToolTip(int enable);

    int m_tipOn = 0;
    CToolTipCtrl m_tip;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CHyperLink2 : public CLinkStaticOf<CHyperLink2> {
protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// The hand cursor of the links: cursor 106 of "winhlp32.exe" when that
// module is there, else the program's own hand cursor.
HCURSOR LoadLinkHandCursor();
