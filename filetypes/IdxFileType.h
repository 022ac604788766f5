// Recogniser of mailbox indexes that begin "JMF9" (".IDX"): the first sector
// begins with the type's fixed signature of 4 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CIdxFileType : public CSignatureFileType {
public:
    CIdxFileType();
};
