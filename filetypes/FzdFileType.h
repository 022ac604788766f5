// Recogniser of FZD documents (".FZD"): the first sector begins with the
// type's fixed signature of 16 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CFzdFileType : public CSignatureFileType {
public:
    CFzdFileType();
};
