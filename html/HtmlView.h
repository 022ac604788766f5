// CHtmlView: a view that shows pages through its own CHtmlRenderer (no web
// engine). Navigate2 goes through the renderer under the fetch policy; under
// "none" an address is not visited and the page shows it as text. The
// download events are posted around each load and arrive from the message
// loop.
#pragma once

#include "html/HtmlDocumentFacade.h"
#include "html/HtmlRenderer.h"

#include "platform/afx/ui/View.h"

#include <string>

class CHtmlView : public CView {
    DECLARE_DYNAMIC(CHtmlView)
public:
    CHtmlView();
    ~CHtmlView() override;

    // The view window with its renderer (the parent receives page titles).
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context) override;

    void Navigate2(const char* url, DWORD flags = 0, const char* targetFrame = nullptr, const char* headers = nullptr,
                   const void* postData = nullptr, DWORD postLength = 0);
    // Ends the picture loads of the page.
    virtual void Stop();
    // The page replaced by html as it stands.
    BOOL PutBodyInnerHtml(const char* html);
    // The page as a browser document; null before Create.
    CHtmlDocumentFacade* GetHtmlDocument() const { return m_facade; }
    // The address of the last navigation.
    const std::string& GetLocationUrl() const { return m_location; }

    virtual void OnDownloadBegin() {}
    virtual void OnDownloadComplete() {}
    virtual void OnDocumentComplete(const char* url);

    CHtmlRenderer* GetRenderer() const { return m_renderer; }
    void OnDraw(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CHtmlRenderer* m_renderer;
    CHtmlDocumentFacade* m_facade;
    std::string m_location;
    std::string m_completedUrl;
};
