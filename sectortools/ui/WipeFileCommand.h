// Wiping one file that the user chooses: the file dialog, the method
// dialog, the confirmation, the passes, the new name and the deletion, and
// the result. Ownership and access are changed only when the file could not
// be opened and the user asks for it.
#pragma once

#include "platform/afx/ui/Wnd.h"

#include <functional>

#define IDS_WIPE_PICK_TITLE 51940
#define IDS_WIPE_CONFIRM 51941
#define IDS_WIPE_ON_SOURCE 51942
#define IDS_WIPE_REFUSED_LINK 51943
#define IDS_WIPE_REFUSED_FOLDER 51944
#define IDS_WIPE_REFUSED_DEVICE 51945
#define IDS_WIPE_REFUSED_NAMES 51946
#define IDS_WIPE_REFUSED_CHANGED 51947
#define IDS_WIPE_CANNOT_OPEN 51948
#define IDS_WIPE_ASK_OWNERSHIP 51949
#define IDS_WIPE_OWNERSHIP_FAILED 51950
#define IDS_WIPE_PASS_FAILED 51951
#define IDS_WIPE_DELETE_FAILED 51952
#define IDS_WIPE_DONE 51953

// isOnScannedSource tells whether a path lies on the source the document
// scans (the confirmation then says that wiping writes to it). 1 when a
// file was wiped and deleted.
int RunWipeFileCommand(CWnd* parent, const std::function<bool(const char*)>& isOnScannedSource);
