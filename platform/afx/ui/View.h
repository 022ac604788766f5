// Document views: CView (a child window showing its document, drawn by
// OnDraw, told of changes by OnUpdate), CListView (a view that is a list
// control) and what a frame passes to the views it creates.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/afx/ui/Wnd.h"

#ifndef ID_FILE_PRINT
#define ID_FILE_PRINT 0xE107
#endif
// Sent to a view (and by a frame to its views) to run OnInitialUpdate.
#define WM_INITIALUPDATE 0x0364
#ifndef AFX_IDW_PANE_FIRST
#define AFX_IDW_PANE_FIRST 0xE900
#endif

class CFrameWnd;

struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
    CView* m_pLastView = nullptr;
};

// The pages of one print run.
struct CPrintInfo {
    UINT m_nCurPage = 1;
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
    BOOL m_bContinuePrinting = TRUE;
    RECT m_rectDraw = {};
    void SetMinPage(UINT page) { m_nMinPage = page; }
    void SetMaxPage(UINT page) { m_nMaxPage = page; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;

    // A child of parent registered with the context's document.
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext* context);
    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    // The first update after the frame is built: OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // The document changed: repaint.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnDraw(CDC* dc);
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);

    // Printing: the framework calls these for every print run and page.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    // Prints the pages into a printer DC's document; FALSE when a step fails.
    BOOL PrintTo(HDC printer, LPCSTR documentName);
    // The print command (ID_FILE_PRINT): the default printer.
    virtual void OnFilePrint();

    BOOL OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CDocument* m_pDocument = nullptr;

protected:
    // The default view window class (registered once).
    static LPCSTR DefaultClass();
};

// A view of viewClass made by name as a child of parent over rect (parent's
// client coordinates) with document as its document, then sent
// WM_INITIALUPDATE. Null when the class makes no view or the window fails.
CView* CreateViewInPlace(CWnd* parent, const RECT& rect, const CRuntimeClass* viewClass, CDocument* document,
                         DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER);

class CListView : public CView {
    DECLARE_DYNAMIC(CListView)
public:
    CListView() = default;
    ~CListView() override;
    // A list view window; className is ignored.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context) override;
    // The view's own window as a list control.
    CListCtrl& GetListCtrl() const;
    void OnDraw(CDC* dc) override;
    // The list paints itself.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    mutable CListCtrl m_list;
};
