// The folder scan and walk (131, 179), the mail file and INDEX.DAT file
// searches (290, 435) and the record scans (172, 292, 436)
// in the dialog interface: request.document names the document, whose
// engine and volume they work on.
#pragma once

#include "platform/win32/Prompt.h"

class CWalkScanDialogs : public CChainedDialogFactory {
public:
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// Installed at start-up.
void InstallWalkScanDialogs();
