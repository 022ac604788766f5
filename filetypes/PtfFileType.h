// Recogniser of PTF files (".PTF"): the first sector begins with the type's
// fixed signature of 19 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CPtfFileType : public CSignatureFileType {
public:
    CPtfFileType();
};
