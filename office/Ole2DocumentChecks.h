// The Office reader's checks for the OLE2 length finder, registered as the
// recognisers' Office document service.
#pragma once

#include "filetypes/Ole2DocumentChecks.h"

// Registers the checks; returns the service.
IOle2DocumentChecks* RegisterOle2DocumentChecks();
void UnregisterOle2DocumentChecks();
