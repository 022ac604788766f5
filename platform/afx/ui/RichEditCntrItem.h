// CRichEditCntrItem: the item of an embedded object in a rich edit
// document. Objects are not kept, so an item stores only its position.
#pragma once

#include "platform/afx/ui/Wnd.h"

class CArchive;
class CRichEditDoc;
struct REOBJECT;

class CRichEditCntrItem : public CCmdTarget {
    DECLARE_SERIAL(CRichEditCntrItem)
public:
    // Both may be null; with a container the item joins its items.
    explicit CRichEditCntrItem(REOBJECT* object = nullptr, CRichEditDoc* container = nullptr);
    ~CRichEditCntrItem() override;

    CRichEditDoc* GetDocument() const { return m_pDocument; }
    void Serialize(CArchive& ar) override;

    CRichEditDoc* m_pDocument = nullptr;
    LONG m_cp = 0; // the object's character position
};
