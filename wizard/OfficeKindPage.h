// The kind of Office document to repair, or an Access file for the
// database pages.
#pragma once

#include "wizard/MenuPageBase.h"

class COfficeKindPage : public CMenuPageBase {
public:
    explicit COfficeKindPage(CWnd* parent = nullptr);
};
