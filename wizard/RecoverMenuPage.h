// The file recovery tasks: deleted files, recently deleted files, lost data,
// and the repair of Office files.
#pragma once

#include "wizard/MenuPageBase.h"

class CRecoverMenuPage : public CMenuPageBase {
public:
    explicit CRecoverMenuPage(CWnd* parent = nullptr);
};
