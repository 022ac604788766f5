#include "html/RichEditViewEx.h"

IMPLEMENT_DYNCREATE(CRichEditViewEx, CRichEditView)

CRichEditViewEx::~CRichEditViewEx() = default;

void CRichEditViewEx::DoDataExchange(CDataExchange* dx)
{
    CRichEditView::DoDataExchange(dx);
}

void CRichEditViewEx::PostNcDestroy() {}
