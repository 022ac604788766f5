// The archive probes of the recognisers (the gzip member probe, the TAR and
// ARJ tests, the ARJ length finder), registered as their archive service.
#pragma once

#include "filetypes/ArchiveProbes.h"

// Registers the probes; returns the service.
IArchiveProbes* RegisterArchiveProbes();
void UnregisterArchiveProbes();
