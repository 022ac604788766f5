/*
 * Recognises a document by its fixed 16-byte head and reports one constant size, since nothing
 * here reads a length from the data.
 */
#include "filetypes/GulFileType.h"

#include <cstring>

namespace {
const BYTE kGulHead[16] = {0x53, 0x41, 0x4D, 0x53, 0x55, 0x4E, 0x47, 0x20,
                           0xC8, 0xC6, 0xB9, 0xCE, 0xC1, 0xA4, 0xC0, 0xBD};
const DWORD kGulSize = 2097152;
}

const char* CGulFileType::GetExtension()
{
    return ".GUL";
}

int CGulFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    // On a mismatch *size keeps the caller's value.
    if (!header || !size || memcmp(header, kGulHead, sizeof kGulHead) != 0)
        return 0;
    *size = kGulSize;
    return 1;
}
