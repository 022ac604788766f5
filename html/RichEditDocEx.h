// CRichEditDocEx: the document of CRichEditViewEx; its items are
// CEditCntrItem.
#pragma once

#include "platform/afx/ui/RichEditDoc.h"

class CRichEditDocEx : public CRichEditDoc {
    DECLARE_DYNCREATE(CRichEditDocEx)
public:
    CRichEditDocEx() = default;
    ~CRichEditDocEx() override;

    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;
    CRichEditCntrItem* CreateClientItem(REOBJECT* object = nullptr) const override;

protected:
    DECLARE_MESSAGE_MAP()
};
