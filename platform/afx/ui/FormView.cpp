/*
 * Makes a view's window from a dialog template instead of a window class. Create checks the
 * template, joins the document, builds the dialog and then applies the caller's id, title,
 * rectangle and visibility. OnInitialUpdate later fills the controls.
 */
#include "platform/afx/ui/FormView.h"

#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"

IMPLEMENT_DYNAMIC(CFormView, CView)

CFormView::CFormView(UINT templateId) : m_lpszTemplateName(MAKEINTRESOURCE(templateId)) {}

CFormView::CFormView(LPCSTR templateName) : m_lpszTemplateName(templateName) {}

CFormView::~CFormView() = default;

BOOL CFormView::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext* context)
{
    const void* data = nullptr;
    size_t size = 0;
    DialogTemplate t;
    if (!m_lpszTemplateName || !winui::FindDialogTemplate(nullptr, m_lpszTemplateName, &data, &size) ||
        !ParseDialogTemplate(data, size, t) || !(t.style & WS_CHILD) || !(t.style & DS_CONTROL) || !parent ||
        !parent->m_hWnd)
        return FALSE;
    // Joined before the window exists, so the document is already set while the dialog is being
    // created; the failure path below has to leave it again.
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    AfxInstallWindowHooks();
    // Names the object that the new window is to be bound to, for the length of this one creation
    // call.
    Creating() = this;
    HWND h = ::CreateDialogIndirectParam(nullptr, data, size, parent->m_hWnd, nullptr, 0);
    Creating() = nullptr;
    // A window that was made but not bound to this object counts as a failure too, and is
    // destroyed.
    if (!h || m_hWnd != h) {
        if (h)
            ::DestroyWindow(h);
        if (m_pDocument)
            m_pDocument->RemoveView(this);
        return FALSE;
    }
    ::SetWindowLongPtr(h, GWLP_ID, (LONG_PTR)id);
    if (windowName)
        ::SetWindowText(h, windowName);
    ::SetWindowPos(h, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (style & WS_VISIBLE)
        ::ShowWindow(h, SW_SHOWNA);
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

void CFormView::OnDraw(CDC*) {}
