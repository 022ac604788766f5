// Recogniser of application libraries that begin "HDR*" (".PBL"): the first
// sector begins with the type's fixed signature of 16 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CPblFileType : public CSignatureFileType {
public:
    CPblFileType();
};
