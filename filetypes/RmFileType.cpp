/*
 * Supplies only an extension and signature; CSignatureFileType does the matching.
 */
#include "filetypes/RmFileType.h"

namespace {
// ".RMF"
const BYTE kSignature[] = {0x2E, 0x52, 0x4D, 0x46};
}

CRmFileType::CRmFileType() : CSignatureFileType(".RM", kSignature, (int)sizeof kSignature) {}
