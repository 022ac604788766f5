/*
 * Hands the extension and the 16 signature bytes to the base class, which does the matching.
 */
#include "filetypes/PblFileType.h"

namespace {
// "HDR*PowerBuilder"
const BYTE kSignature[] = {0x48, 0x44, 0x52, 0x2A, 0x50, 0x6F, 0x77, 0x65,
                           0x72, 0x42, 0x75, 0x69, 0x6C, 0x64, 0x65, 0x72};
}

CPblFileType::CPblFileType() : CSignatureFileType(".PBL", kSignature, (int)sizeof kSignature) {}
