// CEditCntrItem: the item CRichEditDocEx makes for an embedded object;
// readable from an archive by its class name.
#pragma once

#include "platform/afx/ui/RichEditCntrItem.h"

class CRichEditDocEx;

class CEditCntrItem : public CRichEditCntrItem {
    DECLARE_SERIAL(CEditCntrItem)
public:
    // Both may be null (dynamic creation passes none).
    explicit CEditCntrItem(REOBJECT* object = nullptr, CRichEditDocEx* container = nullptr);
    ~CEditCntrItem() override;
};
