// A top-level frame: its menu, the bars along its edges (the toolbar at the
// top, the status bar at the bottom, by their ids), the view filling the rest
// and the active view that commands reach first.
#pragma once

#include "platform/afx/ui/Menu.h"
#include "platform/afx/ui/StatusBar.h"
#include "platform/afx/ui/View.h"

#include <memory>
#include <vector>

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd() = default;
    ~CFrameWnd() override = default;

    // menuId 0: no menu. The context's view class, when given, becomes the
    // first pane and the active view.
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent = nullptr,
                UINT menuId = 0, DWORD exStyle = 0, CCreateContext* context = nullptr);
    virtual BOOL OnCreateClient(CCreateContext* context);
    // A view of the context's class as a child with the id; null on failure.
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);

    CView* GetActiveView() const { return m_activeView; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    CDocument* GetActiveDocument() const { return m_activeView ? m_activeView->GetDocument() : nullptr; }
    // OnInitialUpdate of every view in the frame; shows the frame when asked.
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    // Toolbar at the top, status bar at the bottom, the first pane between.
    virtual void RecalcLayout();
    CMenu* GetMenu() { return m_menu.m_hMenu ? &m_menu : nullptr; }
    // The message text of a command id in the status bar's first pane.
    void SetMessageText(LPCSTR text);

    BOOL OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CMenu m_menu;

protected:
    static LPCSTR DefaultClass();
    CView* m_activeView = nullptr;
    CCreateContext* m_creating = nullptr;
    // Views made from a context's class belong to the frame.
    std::vector<std::unique_ptr<CView>> m_ownedViews;
};
