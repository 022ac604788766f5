#include "filetypes/123FileType.h"

namespace {
const BYTE kSignature[] = {0x00, 0x00, 0x1A, 0x00, 0x03, 0x10, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
}

C123FileType::C123FileType() : CSignatureFileType(".123", kSignature, (int)sizeof kSignature) {}
