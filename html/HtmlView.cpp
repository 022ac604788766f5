#include "html/HtmlView.h"

#include "platform/win32/Internet.h"
#include "platform/win32/MessageQueue.h"
#include "platform/winui/WinUser.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CHtmlView, CView)

namespace {

// The download events, posted to the view's own window.
constexpr UINT kDownloadBegin = WM_APP + 0x151;
constexpr UINT kDownloadComplete = WM_APP + 0x152;
constexpr UINT kDocumentComplete = WM_APP + 0x153;


LPCSTR HtmlViewClass()
{
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "AfxHtmlView";
        return ::RegisterClass(&wc) != 0;
    }();
    return registered ? "AfxHtmlView" : nullptr;
}

} // namespace

CHtmlView::CHtmlView() : m_renderer(nullptr), m_facade(nullptr) {}

CHtmlView::~CHtmlView()
{
    delete m_facade;
    m_facade = nullptr;
    delete m_renderer;
    m_renderer = nullptr;
}

BOOL CHtmlView::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext* context)
{
    if (!CView::Create(HtmlViewClass(), windowName, style, rect, parent, id, context))
        return FALSE;
    m_renderer = new CHtmlRenderer(m_hWnd, ::GetParent(m_hWnd), nullptr, nullptr, nullptr);
    m_facade = new CHtmlDocumentFacade(m_renderer);
    return TRUE;
}

void CHtmlView::Navigate2(const char* url, DWORD, const char*, const char*, const void*, DWORD)
{
    if (!m_renderer)
        return;
    m_location = url ? url : "";
    ::PostMessage(m_hWnd, kDownloadBegin, 0, 0);
    const bool local = strncmp(m_location.c_str(), "about:", 6) == 0 || strncmp(m_location.c_str(), "res://", 6) == 0;
    if (GetFetchPolicy() == FETCH_POLICY_NONE && !local) {
        // Not visited: the address is shown as text for the host to decide.
        const std::string page =
            "<html><body bgcolor=\"#FFFFFF\"><p>" + EscapeHtmlMarkup(m_location.c_str()) + "</p></body></html>";
        m_renderer->LoadHtmlText(page.c_str(), "");
    } else {
        m_renderer->Navigate(m_location.c_str());
    }
    m_completedUrl = m_location;
    ::PostMessage(m_hWnd, kDownloadComplete, 0, 0);
    ::PostMessage(m_hWnd, kDocumentComplete, 0, 0);
}

void CHtmlView::Stop()
{
    if (m_renderer && m_renderer->GetDocument())
        m_renderer->GetDocument()->GetImageCache()->CancelLoads();
}

BOOL CHtmlView::PutBodyInnerHtml(const char* html)
{
    if (!m_renderer || !html)
        return FALSE;
    m_renderer->LoadHtmlText(html, "");
    return TRUE;
}

void CHtmlView::OnDocumentComplete(const char*) {}

void CHtmlView::OnDraw(CDC*) {}

LRESULT CHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kDownloadBegin:
        OnDownloadBegin();
        return 0;
    case kDownloadComplete:
        OnDownloadComplete();
        return 0;
    case kDocumentComplete: {
        const std::string url = m_completedUrl;
        OnDocumentComplete(url.c_str());
        return 0;
    }
    default: break;
    }
    if (!m_renderer || message == WM_NCDESTROY)
        return CView::WindowProc(message, wParam, lParam);
    const LRESULT r = m_renderer->HandleMessage(m_hWnd, message, wParam, lParam);
    return r != 0 ? r : DefWindowProc(message, wParam, lParam);
}
