// CMyHtmlView: the history viewer's page view: a white page, addresses
// navigated without history, and a ready flag kept by the download events.
#pragma once

#include "html/HtmlView.h"

class CMyHtmlView : public CHtmlView {
    DECLARE_DYNCREATE(CMyHtmlView)
public:
    CMyHtmlView();
    ~CMyHtmlView() override;

    // A white page; a running download is stopped first.
    void ClearPage();
    // Navigates to text, less a leading ":Host:" and the blanks and control
    // bytes after it.
    void NavigateText(const char* text);
    void Stop() override;

    void OnDownloadBegin() override;
    void OnDownloadComplete() override;
    void PostNcDestroy() override;

    BOOL IsReady() const { return m_ready != 0; }

private:
    int m_ready;
};
