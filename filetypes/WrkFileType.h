// Recogniser of sequencer work files (".WRK"): the first sector begins with
// the type's fixed signature of 8 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CWrkFileType : public CSignatureFileType {
public:
    CWrkFileType();
};
