// Recogniser of address books of the FWB kind (".FWB"): the first sector
// begins with the type's fixed signature of 14 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CFwbFileType : public CSignatureFileType {
public:
    CFwbFileType();
};
