/*
 * Supplies only extension and signature; CSignatureFileType does the matching.
 */
#include "filetypes/IdxFileType.h"

namespace {
// "JMF9"
const BYTE kSignature[] = {0x4A, 0x4D, 0x46, 0x39};
}

CIdxFileType::CIdxFileType() : CSignatureFileType(".IDX", kSignature, (int)sizeof kSignature) {}
