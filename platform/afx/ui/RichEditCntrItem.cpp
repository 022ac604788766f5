#include "platform/afx/ui/RichEditCntrItem.h"

#include "platform/afx/ui/Archive.h"
#include "platform/afx/ui/RichEditDoc.h"

IMPLEMENT_SERIAL(CRichEditCntrItem, CCmdTarget, 0)

CRichEditCntrItem::CRichEditCntrItem(REOBJECT* object, CRichEditDoc* container)
{
    if (object)
        m_cp = object->cp;
    if (container)
        container->AddItem(this);
}

CRichEditCntrItem::~CRichEditCntrItem()
{
    if (m_pDocument)
        m_pDocument->RemoveItem(this);
}

void CRichEditCntrItem::Serialize(CArchive& ar)
{
    CCmdTarget::Serialize(ar);
    if (ar.IsStoring())
        ar << m_cp;
    else
        ar >> m_cp;
}
