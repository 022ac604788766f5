// The mail program whose mail is to be recovered.
#pragma once

#include "wizard/MenuPageBase.h"

class CMailClientPage : public CMenuPageBase {
public:
    explicit CMailClientPage(CWnd* parent = nullptr);
};
