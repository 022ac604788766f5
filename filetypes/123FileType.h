// Recogniser of spreadsheets of the .123 kind (".123"): the first sector
// begins with the type's fixed signature of 12 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class C123FileType : public CSignatureFileType {
public:
    C123FileType();
};
