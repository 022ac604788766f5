#include "filetypes/Wk4FileType.h"

namespace {
const BYTE kSignature[] = {0x00, 0x00, 0x1A, 0x00, 0x02, 0x10, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
}

CWk4FileType::CWk4FileType() : CSignatureFileType(".WK4", kSignature, (int)sizeof kSignature) {}
