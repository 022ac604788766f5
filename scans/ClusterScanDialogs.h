// The cluster scan (155), the mail store cluster scan (288) and the lost-file
// cluster scan (437) in the dialog interface: request.document names the
// document, request.first and request.last the range.
#pragma once

#include "platform/win32/Prompt.h"

class CClusterScanDialogs : public CChainedDialogFactory {
public:
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// Installed at start-up.
void InstallClusterScanDialogs();
