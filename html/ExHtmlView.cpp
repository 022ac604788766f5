#include "html/ExHtmlView.h"

#include "platform/winui/WinUser.h"

#include "resources/resource.h"

IMPLEMENT_DYNCREATE(CExHtmlView, CFormView)

CExHtmlView::CExHtmlView() : CFormView(IDD_EXHTML_VIEW), m_renderer(nullptr) {}

CExHtmlView::~CExHtmlView()
{
    // The renderer destroys its form controls; those already gone with the
    // window are skipped by the layer.
    delete m_renderer;
    m_renderer = nullptr;
}

void CExHtmlView::DoDataExchange(CDataExchange* dx)
{
    CFormView::DoDataExchange(dx);
}

void CExHtmlView::LoadHtmlText(const char* text, const char* baseUrl)
{
    if (m_renderer)
        m_renderer->LoadHtmlText(text, baseUrl);
}

void CExHtmlView::Navigate(const char* url)
{
    if (m_renderer)
        m_renderer->Navigate(url);
}

void CExHtmlView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (m_renderer || !m_hWnd)
        return;
    m_renderer = new CHtmlRenderer(m_hWnd, ::GetParent(m_hWnd), nullptr, nullptr, nullptr);
    m_renderer->Navigate("about:blank");
}

void CExHtmlView::OnDraw(CDC*) {}

void CExHtmlView::PostNcDestroy() {}

LRESULT CExHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a renderer the view paints nothing and leaves activation and
    // erasing to the default processing; WM_NCDESTROY always reaches the
    // framework, which detaches the window.
    if (!m_renderer || message == WM_NCDESTROY)
        return CFormView::WindowProc(message, wParam, lParam);
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CExHtmlView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (!m_renderer)
        return CFormView::OnWndMsg(message, wParam, lParam, result);
    const LRESULT r = m_renderer->HandleMessage(m_hWnd, message, wParam, lParam);
    if (r == 0)
        return FALSE;
    *result = r;
    return TRUE;
}
