// Recogniser of streaming media files that begin ".RMF" (".RM"): the first
// sector begins with the type's fixed signature of 4 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CRmFileType : public CSignatureFileType {
public:
    CRmFileType();
};
