// CRichEditViewEx: the rich edit view the previewer shows RTF and plain text
// in. Its owner deletes it (the view outlives its window).
#pragma once

#include "platform/afx/ui/RichEditView.h"

class CRichEditViewEx : public CRichEditView {
    DECLARE_DYNCREATE(CRichEditViewEx)
public:
    CRichEditViewEx() = default;
    ~CRichEditViewEx() override;

    void DoDataExchange(CDataExchange* dx) override;
    void PostNcDestroy() override;
};
