// Draggable dividers for dialogs: a control (usually a static) that, dragged
// with the mouse, resizes the controls listed on its two sides and tells the
// parent (message 2024: wParam the signed distance, lParam the bar's id); and
// a dialog base with two panes one above the other and a divider between them.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/Wnd.h"

#include <memory>
#include <vector>

#define WM_SPLITTER_MOVED (WM_USER + 1000)

// What the x- and y-bars share; vertical false: a bar between left and right panes.
class CSplitterBarBase : public CWnd {
public:
    BOOL Attach(CWnd* parent, UINT controlId);
    void Detach();
    void SetMinimums(int first, int second)
    {
        m_minFirst = first;
        m_minSecond = second;
    }
    void AddFirstPane(UINT controlId) { m_firstPanes.push_back(controlId); }
    void AddSecondPane(UINT controlId) { m_secondPanes.push_back(controlId); }
    void RemoveAllPanes()
    {
        m_firstPanes.clear();
        m_secondPanes.clear();
    }
    void Relayout();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CWnd* m_parent = nullptr;
    std::vector<UINT> m_firstPanes;
    std::vector<UINT> m_secondPanes;
    int m_minFirst = 10;
    int m_minSecond = 10;

protected:
    explicit CSplitterBarBase(bool vertical) : m_vertical(vertical) {}

private:
    void Drag(POINT press);
    // The range of the bar's leading edge (screen coordinates); false without room.
    bool DragLimits(int& lo, int& hi) const;
    void LayoutPanes(const RECT& bar);
    bool m_vertical;
};

class CXSplitterBar : public CSplitterBarBase {
public:
    CXSplitterBar() : CSplitterBarBase(false) {}
};

class CYSplitterBar : public CSplitterBarBase {
public:
    CYSplitterBar() : CSplitterBarBase(true) {}
};

// One pane of a CSplitterDialog.
struct CSplitterPane {
    CWnd* m_wnd = nullptr;
    int m_minWidth = 0;
    int m_minHeight = 0;
    int m_marginX = 0; // the pane's width is the client width minus this
    int m_marginY = 0; // above the first pane, below the second
    bool m_noLeftMargin = false;
};

class CSplitterDialog : public CDialog {
public:
    using CDialog::CDialog;

    // Takes both records (second may be null: the dialog is collapsed at once).
    void SetPanes(CSplitterPane* first, CSplitterPane* second, int percent);
    void Collapse();
    void Expand();
    void MoveDivider(int y);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::unique_ptr<CSplitterPane> m_first;
    std::unique_ptr<CSplitterPane> m_second;
    RECT m_firstRect = {};  // x, y, width, height
    RECT m_secondRect = {}; // x, y, width, height
    RECT m_divider = {};
    bool m_dragging = false;
    bool m_collapsed = false;
    bool m_registered = false;

private:
    void PlacePanes(BOOL redraw);
    void OnSizing(RECT* rect);
    bool OnMouse(UINT message, LPARAM lParam);
};
