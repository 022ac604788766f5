// CRichEditView: a view whose window is a rich edit control, showing the
// text of its CRichEditDoc. Serialize streams the text in or out, as RTF when
// the document says so, else as code page 932 text.
#pragma once

#include "platform/afx/ui/RichEditCtrl.h"
#include "platform/afx/ui/View.h"

class CArchive;
class CRichEditDoc;

class CRichEditView : public CView {
    DECLARE_DYNCREATE(CRichEditView)
public:
    // Characters a view holds at most.
    static constexpr long kMaxText = 0xFFFFFF;

    CRichEditView() = default;
    ~CRichEditView() override;

    // A multi-line rich edit window with both scroll bars and no text
    // limit below kMaxText; className is ignored.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context) override;
    // The view's own window as a rich edit control.
    CRichEditCtrl& GetRichEditCtrl() const;
    CRichEditDoc* GetDocument() const;

    void OnDraw(CDC* dc) override;
    void Serialize(CArchive& ar) override;
    // Streams the text from or to the archive; selection: only the selection.
    void Stream(CArchive& ar, BOOL selection);
    // The control paints itself.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    mutable CRichEditCtrl m_edit;
};
