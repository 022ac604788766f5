#include "html/RichEditDocEx.h"

#include "html/EditCntrItem.h"

#include "platform/afx/ui/Archive.h"

IMPLEMENT_DYNCREATE(CRichEditDocEx, CRichEditDoc)

BEGIN_MESSAGE_MAP(CRichEditDocEx, CRichEditDoc)
    ON_UPDATE_COMMAND_UI(ID_OLE_EDIT_LINKS, OnUpdateEditLinksMenu)
    ON_COMMAND(ID_OLE_EDIT_LINKS, OnEditLinks)
    ON_UPDATE_COMMAND_UI_RANGE(ID_OLE_VERB_FIRST, ID_OLE_VERB_LAST, OnUpdateObjectVerbMenu)
END_MESSAGE_MAP()

CRichEditDocEx::~CRichEditDocEx() = default;

BOOL CRichEditDocEx::OnNewDocument()
{
    return CRichEditDoc::OnNewDocument() ? TRUE : FALSE;
}

void CRichEditDocEx::Serialize(CArchive& ar)
{
    // Storing and loading alike: the base serialises the document.
    (void)ar.IsStoring();
    CRichEditDoc::Serialize(ar);
}

CRichEditCntrItem* CRichEditDocEx::CreateClientItem(REOBJECT* object) const
{
    return new CEditCntrItem(object, const_cast<CRichEditDocEx*>(this));
}
