#include "filetypes/WrkFileType.h"

namespace {
// "CAKEWALK"
const BYTE kSignature[] = {0x43, 0x41, 0x4B, 0x45, 0x57, 0x41, 0x4C, 0x4B};
}

CWrkFileType::CWrkFileType() : CSignatureFileType(".WRK", kSignature, (int)sizeof kSignature) {}
