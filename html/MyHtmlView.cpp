#include "html/MyHtmlView.h"

#include "platform/win32/Threads.h"

#include <cstring>

IMPLEMENT_DYNCREATE(CMyHtmlView, CHtmlView)

namespace {

const char kBlankPage[] = "<html><head></head><body bgcolor=\"#FFFFFF\"></body></html>";
const char kHostPrefix[] = ":Host:";
// navNoHistory | navNoWriteToCache
constexpr DWORD kNavigateFlags = 10;

} // namespace

CMyHtmlView::CMyHtmlView() : m_ready(1) {}

CMyHtmlView::~CMyHtmlView() = default;

void CMyHtmlView::OnDownloadBegin()
{
    m_ready = 0;
}

void CMyHtmlView::OnDownloadComplete()
{
    m_ready = 1;
}

void CMyHtmlView::PostNcDestroy() {}

void CMyHtmlView::Stop()
{
    CHtmlView::Stop();
}

void CMyHtmlView::ClearPage()
{
    if (!GetRenderer() || !GetRenderer()->GetDocument())
        return;
    if (!m_ready) {
        Stop();
        Sleep(1);
    }
    PutBodyInnerHtml(kBlankPage);
}

void CMyHtmlView::NavigateText(const char* text)
{
    Stop();
    if (!text)
        return;
    const char* p = text;
    if (strncmp(p, kHostPrefix, 6) == 0)
        p += 6;
    while ((unsigned char)*p >= 1 && (unsigned char)*p <= 32)
        ++p;
    Navigate2(p, kNavigateFlags, nullptr, nullptr, nullptr, 0);
}
