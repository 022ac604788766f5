#include "filetypes/WmfFileType.h"

namespace {
const BYTE kSignature[] = {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00};
}

CWmfFileType::CWmfFileType() : CSignatureFileType(".WMF", kSignature, (int)sizeof kSignature) {}
