// Recogniser of placeable Windows metafiles (".WMF"): the first sector begins
// with the type's fixed signature of 6 bytes.
#pragma once

#include "filetypes/SignatureFileType.h"

class CWmfFileType : public CSignatureFileType {
public:
    CWmfFileType();
};
