// CFormView: a view whose window is a child dialog made from a template
// (WS_CHILD with DS_CONTROL), its controls laid out by the template.
#pragma once

#include "platform/afx/ui/View.h"

class CFormView : public CView {
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(UINT templateId);
    explicit CFormView(LPCSTR templateName);
    ~CFormView() override;

    // The template's dialog as a child of parent at rect, given id; the
    // window class name is the template's (className is ignored). FALSE for
    // a template that is not a child template.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context) override;
    // Data exchange into the controls, then the view's first update.
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;

    LPCSTR GetTemplateName() const { return m_lpszTemplateName; }

protected:
    LPCSTR m_lpszTemplateName;
};
