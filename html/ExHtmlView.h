// CExHtmlView: a form view on the empty template IDD_EXHTML_VIEW that hosts
// one CHtmlRenderer on its own window once initialised and from then on
// hands it every window message. Its owner deletes it (the view outlives
// its window).
#pragma once

#include "html/HtmlRenderer.h"

#include "platform/afx/ui/FormView.h"
#include "platform/afx/ui/HtmlTextView.h"

class CExHtmlView : public CFormView, public IHtmlTextView {
    DECLARE_DYNCREATE(CExHtmlView)
public:
    CExHtmlView();
    ~CExHtmlView() override;

    // Nothing until the view is initialised.
    void LoadHtmlText(const char* text, const char* baseUrl) override;
    void Navigate(const char* url) override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void PostNcDestroy() override;

    CHtmlRenderer* GetRenderer() const { return m_renderer; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CHtmlRenderer* m_renderer;
};
