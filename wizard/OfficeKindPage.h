// The kind of Office document to repair.
#pragma once

#include "wizard/MenuPageBase.h"

class COfficeKindPage : public CMenuPageBase {
public:
    explicit COfficeKindPage(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
};
