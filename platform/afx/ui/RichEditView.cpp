#include "platform/afx/ui/RichEditView.h"

#include "platform/afx/ui/Archive.h"
#include "platform/afx/ui/RichEditDoc.h"

#include <exception>

IMPLEMENT_DYNCREATE(CRichEditView, CView)

namespace {

// An archive behind the stream callbacks; a failure of the archive is kept
// and thrown again once the control has returned.
struct ArchiveStream {
    CArchive* ar;
    CException* failure = nullptr;
};

DWORD CALLBACK ReadArchive(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* read)
{
    auto* s = reinterpret_cast<ArchiveStream*>(cookie);
    *read = 0;
    try {
        *read = (LONG)s->ar->Read(buffer, (UINT)cb);
    } catch (CException* e) {
        s->failure = e;
        return 1;
    }
    return 0;
}

DWORD CALLBACK WriteArchive(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* written)
{
    auto* s = reinterpret_cast<ArchiveStream*>(cookie);
    *written = 0;
    try {
        s->ar->Write(buffer, (UINT)cb);
        *written = cb;
    } catch (CException* e) {
        s->failure = e;
        return 1;
    }
    return 0;
}

} // namespace

CRichEditView::~CRichEditView()
{
    m_edit.m_hWnd = nullptr; // an alias of the view's window: never owned
}

BOOL CRichEditView::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context)
{
    if (!winui::RegisterRichEditClass())
        return FALSE;
    style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_SAVESEL | WS_VSCROLL | WS_HSCROLL;
    if (!CView::Create(RICHEDIT_CLASS, windowName, style, rect, parent, id, context))
        return FALSE;
    GetRichEditCtrl().LimitText(kMaxText);
    return TRUE;
}

CRichEditCtrl& CRichEditView::GetRichEditCtrl() const
{
    m_edit.m_hWnd = m_hWnd;
    return m_edit;
}

CRichEditDoc* CRichEditView::GetDocument() const
{
    return dynamic_cast<CRichEditDoc*>(m_pDocument);
}

void CRichEditView::DoDataExchange(CDataExchange* dx)
{
    CView::DoDataExchange(dx);
}

void CRichEditView::OnDraw(CDC*) {}

void CRichEditView::Serialize(CArchive& ar)
{
    Stream(ar, FALSE);
}

void CRichEditView::Stream(CArchive& ar, BOOL selection)
{
    if (!m_hWnd)
        return;
    CRichEditDoc* doc = GetDocument();
    int format = (doc && !doc->m_bRTF) ? SF_TEXT : SF_RTF;
    if (selection)
        format |= SFF_SELECTION;
    ArchiveStream s{&ar};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&s), 0, ar.IsStoring() ? WriteArchive : ReadArchive};
    if (ar.IsStoring())
        GetRichEditCtrl().StreamOut(format, es);
    else
        GetRichEditCtrl().StreamIn(format, es);
    if (s.failure)
        throw s.failure;
}

LRESULT CRichEditView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
        return CWnd::WindowProc(message, wParam, lParam);
    return CView::WindowProc(message, wParam, lParam);
}
