// The file recovery tasks: deleted files, recently deleted files, lost data.
#pragma once

#include "wizard/MenuPageBase.h"

class CRecoverMenuPage : public CMenuPageBase {
public:
    explicit CRecoverMenuPage(CWnd* parent = nullptr);
};
