// CDbPageScanDlg: the database page scan dialog (template 270). Until its
// window is built, a window-free stand-in: it runs the page scan over the
// requested cluster range, pumping one message per position and never
// cancelling, and registers itself in the dialog interface.
#pragma once

#include "platform/win32/Prompt.h"

class CDbPageScanDlg : public CChainedDialogFactory {
public:
    static const UINT kTemplate = 270;

    // request.document: the CCorvessaDoc; request.volume: the CDiskVolume;
    // request.first and request.last: the start and end cluster.
    int RunModal(UINT templateId, DialogRequest& request) override;
};

// The program's one scan dialog, installed at start-up.
void InstallDbPageScanDialog();
