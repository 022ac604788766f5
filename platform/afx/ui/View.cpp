/*
 * Ties documents to the views that show them and gives a view its window, painting, printing and
 * command routing. The link is held on both sides, in the document's list and the view's pointer,
 * and AddView and RemoveView change the two together. CreateViewInPlace builds the object,
 * attaches it while creating the window and then sends the first update. Painting and printing
 * both go through OnPrepareDC and, by default, OnDraw, so a view that overrides OnDraw appears on
 * screen and on paper. The list view differs: its control paints itself.
 */
#include "platform/afx/ui/View.h"

#include "platform/afx/ui/FrameWnd.h"
#include "platform/winui/Printing.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CListView, CView)

void CDocument::AddView(CView* view)
{
    // A null view or one already in the list changes nothing, so a view is updated once per call
    // however often it is added.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        m_views.push_back(view);
        view->m_pDocument = this;
    }
}

// The view's pointer is cleared only if the view was in this document's list; an unknown view is
// left alone.
void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it != m_views.end()) {
        m_views.erase(it);
        view->m_pDocument = nullptr;
    }
}

// The sender is skipped, as it already shows its own change; a null sender updates all the views.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // Works on a copy because an OnUpdate may add or remove views, which would invalidate a loop
    // over m_views itself.
    const std::vector<CView*> views = m_views;
    for (CView* view : views)
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
}

// Covers a view deleted while still attached; after WM_NCDESTROY the pointer is already null and
// nothing happens here.
CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

LPCSTR CView::DefaultClass()
{
    // Registration runs on the first call only and its outcome is kept, so a failure gives null on
    // later calls too.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "AfxView";
        return ::RegisterClass(&wc) != 0;
    }();
    return registered ? "AfxView" : nullptr;
}

BOOL CView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   CCreateContext* context)
{
    // Attached before the window exists, so that messages arriving during creation already find
    // the document. A failure below undoes it.
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    if (!CWnd::Create(className ? className : DefaultClass(), windowName, style, rect, parent, id)) {
        if (m_pDocument)
            m_pDocument->RemoveView(this);
        return FALSE;
    }
    return TRUE;
}

// Returns a view already attached and updated, or null; on the failure paths after creation the
// object is deleted here.
CView* CreateViewInPlace(CWnd* parent, const RECT& rect, const CRuntimeClass* viewClass, CDocument* document,
                         DWORD style)
{
    if (!viewClass || !parent || !parent->m_hWnd)
        return nullptr;
    CObject* object = viewClass->CreateObject();
    // The runtime class may describe something other than a view, so the type is checked before
    // the cast; the object is then deleted through its CObject pointer.
    CView* view = object && object->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(object) : nullptr;
    if (!view) {
        delete object;
        return nullptr;
    }
    CCreateContext context;
    context.m_pNewViewClass = viewClass;
    context.m_pCurrentDoc = document;
    // The null class name lets the view choose: CView takes its default class, CListView the list
    // view control.
    if (!view->Create(nullptr, nullptr, style, rect, parent, 0, &context)) {
        delete view;
        return nullptr;
    }
    // Sent rather than posted, so OnInitialUpdate has finished when the caller gets the view.
    view->SendMessage(WM_INITIALUPDATE, 0, 0);
    return view;
}

// Starts at the parent and climbs through windows that are not frames; null when the top is
// reached without finding one.
CFrameWnd* CView::GetParentFrame() const
{
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h)))
            return frame;
    return nullptr;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    // A view is attached before it has a window, so an update can come when there is nothing to
    // repaint.
    if (m_hWnd)
        Invalidate(TRUE);
}

void CView::OnDraw(CDC*) {}

void CView::OnActivateView(BOOL activate, CView* activated, CView*)
{
    // Takes the focus only when this very view is the one being activated, not when it is told
    // about another.
    if (activate && activated == this && m_hWnd)
        SetFocus();
}

BOOL CView::OnPreparePrinting(CPrintInfo*)
{
    return TRUE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

// When painting, info is null and nothing is decided. With a last page of 3, pages 1 to 3 go on;
// with 0xFFFF, taken as no count, page 1 goes on and page 2 stops.
void CView::OnPrepareDC(CDC*, CPrintInfo* info)
{
    // Views that give no page count print one page.
    if (info)
        info->m_bContinuePrinting =
            info->m_nCurPage <= info->GetMaxPage() && (info->GetMaxPage() != 0xFFFF || info->m_nCurPage == 1);
}

void CView::OnPrint(CDC* dc, CPrintInfo*)
{
    OnDraw(dc);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::PrintTo(HDC printer, LPCSTR documentName)
{
    CPrintInfo info;
    if (!printer || !OnPreparePrinting(&info))
        return FALSE;
    CDC* dc = CDC::FromHandle(printer);
    DOCINFO document{(int)sizeof(DOCINFO), documentName, nullptr, nullptr, 0};
    // From here on each way out calls OnEndPrinting, so whatever a view sets up in OnBeginPrinting
    // can be released there.
    OnBeginPrinting(dc, &info);
    if (::StartDoc(printer, &document) <= 0) {
        OnEndPrinting(dc, &info);
        return FALSE;
    }
    bool printed = true;
    // The last page is asked for again on each round, so a view may still change it while
    // printing.
    for (info.m_nCurPage = info.GetMinPage(); info.m_nCurPage <= info.GetMaxPage(); ++info.m_nCurPage) {
        info.m_bContinuePrinting = TRUE;
        OnPrepareDC(dc, &info);
        // Checked before StartPage, so stopping here leaves no blank page, and the job still
        // counts as printed.
        if (!info.m_bContinuePrinting)
            break;
        if (::StartPage(printer) <= 0) {
            printed = false;
            break;
        }
        // The whole printable area in device pixels, set anew for each page so that changes made
        // by OnPrint do not carry over.
        info.m_rectDraw = RECT{0, 0, ::GetDeviceCaps(printer, HORZRES), ::GetDeviceCaps(printer, VERTRES)};
        OnPrint(dc, &info);
        if (::EndPage(printer) <= 0) {
            printed = false;
            break;
        }
    }
    OnEndPrinting(dc, &info);
    // Only a failed StartPage or EndPage drops the job; running out of pages goes on to EndDoc.
    if (!printed) {
        ::AbortDoc(printer);
        return FALSE;
    }
    return ::EndDoc(printer) > 0;
}

void CView::OnFilePrint()
{
    HDC printer = ::CreateDC(nullptr, nullptr, nullptr, nullptr);
    if (!printer)
        return;
    // The job is named after the frame's title; without a frame the name stays empty.
    CString title;
    if (CFrameWnd* frame = GetParentFrame())
        frame->GetWindowText(title);
    PrintTo(printer, title.GetString());
    ::DeleteDC(printer);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam)
{
    // The view's own map comes first, so a derived view can handle ID_FILE_PRINT itself. Code 0 is
    // the command proper; other codes for that id go on to the document.
    if (CWnd::OnCmdMsg(nID, nCode, wParam, lParam))
        return TRUE;
    if (nID == ID_FILE_PRINT && nCode == 0) {
        OnFilePrint();
        return TRUE;
    }
    // Then the document's map.
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, wParam, lParam);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        OnPrepareDC(&dc);
        OnDraw(&dc);
        return 0;
    }
    case WM_INITIALUPDATE:
        OnInitialUpdate();
        return 0;
    // Detaches the view while its window goes, so the document no longer updates it, then lets the
    // base class handle the message as well.
    case WM_NCDESTROY:
        if (m_pDocument)
            m_pDocument->RemoveView(this);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

CListView::~CListView()
{
    m_list.m_hWnd = nullptr; // an alias of the view's window: never owned
}

// The class name argument is ignored: the window is always a list view control, whose classes have
// to be registered first.
BOOL CListView::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext* context)
{
    if (!winui::RegisterListViewClasses())
        return FALSE;
    return CView::Create(WC_LISTVIEW, windowName, style, rect, parent, id, context);
}

CListCtrl& CListView::GetListCtrl() const
{
    // Copies the current handle on each call, so the control is usable only once the view has its
    // window; fetch it again rather than keep it from before Create.
    m_list.m_hWnd = m_hWnd;
    return m_list;
}

void CListView::OnDraw(CDC*) {}

LRESULT CListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Painting skips CView, whose handler would call the empty OnDraw and leave the control blank.
    // Everything else goes through it, as the first update and the detaching at WM_NCDESTROY
    // happen there.
    if (message == WM_PAINT)
        return CWnd::WindowProc(message, wParam, lParam);
    return CView::WindowProc(message, wParam, lParam);
}
