// Recogniser of spreadsheets of the .WK4 kind (".WK4"): the first sector
// begins with the type's fixed signature of 12 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CWk4FileType : public CSignatureFileType {
public:
    CWk4FileType();
};
