// CStatusBarCtrl (the status bar control) and CStatusBar (panes with
// indicator ids, laid along the frame's bottom edge).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/MenuDefs.h"

#include <vector>

#ifndef AFX_IDW_STATUS_BAR
#define AFX_IDW_STATUS_BAR 0xE801
#endif
#ifndef AFX_IDW_TOOLBAR
#define AFX_IDW_TOOLBAR 0xE800
#endif
#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif
#ifndef CBRS_ALIGN_TOP
#define CBRS_ALIGN_LEFT 0x1000u
#define CBRS_ALIGN_TOP 0x2000u
#define CBRS_ALIGN_RIGHT 0x4000u
#define CBRS_ALIGN_BOTTOM 0x8000u
#define CBRS_BORDER_LEFT 0x0100u
#define CBRS_BORDER_TOP 0x0200u
#define CBRS_BORDER_RIGHT 0x0400u
#define CBRS_BORDER_BOTTOM 0x0800u
#define CBRS_TOOLTIPS 0x0010u
#define CBRS_FLYBY 0x0020u
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#endif
#define SBPS_NORMAL 0x0000u
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_OWNERDRAW SBT_OWNERDRAW
#define SBPS_DISABLED 0x04000000u
#define SBPS_STRETCH 0x08000000u

class CStatusBarCtrl : public CWnd {
public:
    using CWnd::Create;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    BOOL SetParts(int count, const int* rightEdges) { return (BOOL)SendMessage(SB_SETPARTS, count, (LPARAM)rightEdges); }
    int GetParts(int count, int* rightEdges) const { return (int)SendMessage(SB_GETPARTS, count, (LPARAM)rightEdges); }
    BOOL SetText(LPCSTR text, int pane, int type) { return (BOOL)SendMessage(SB_SETTEXT, pane | type, (LPARAM)text); }
    CString GetText(int pane, int* type = nullptr) const;
    int GetTextLength(int pane, int* type = nullptr) const;
    BOOL GetRect(int pane, LPRECT rect) const { return (BOOL)SendMessage(SB_GETRECT, pane, (LPARAM)rect); }
    void SetSimple(BOOL simple = TRUE) { SendMessage(SB_SIMPLE, simple, 0); }
    BOOL IsSimple() const { return (BOOL)SendMessage(SB_ISSIMPLE, 0, 0); }
    void SetMinHeight(int height) { SendMessage(SB_SETMINHEIGHT, height, 0); }
};

class CStatusBar : public CStatusBarCtrl {
public:
    using CStatusBarCtrl::Create;
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id: the string of the id (none for ID_SEPARATOR, which stretches).
    BOOL SetIndicators(const UINT* ids, int count);
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, LPRECT rect) const { GetRect(index, rect); }
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    CString GetPaneText(int index) const;
    BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
    // Lays the panes out again after a size change of the bar.
    void UpdatePanes();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        CString text;
    };
    std::vector<Pane> m_panes;
    void SendPane(int index);
};
