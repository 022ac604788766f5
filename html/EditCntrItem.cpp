#include "html/EditCntrItem.h"

#include "html/RichEditDocEx.h"

#include "platform/afx/ui/Archive.h"

IMPLEMENT_SERIAL(CEditCntrItem, CRichEditCntrItem, 0)

CEditCntrItem::CEditCntrItem(REOBJECT* object, CRichEditDocEx* container) : CRichEditCntrItem(object, container) {}

CEditCntrItem::~CEditCntrItem() = default;
