/*
 * Matches on 18 fixed bytes, zeros included, so the signature is a byte array compared over its
 * full sizeof. The size stays 0, as nothing here measures it.
 */
#include "filetypes/LnkFileType.h"

#include <cstring>

const char* CLnkFileType::GetExtension()
{
    return ".LNK";
}

int CLnkFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                        DWORD* size, int, char*)
{
    static const BYTE kSignature[18] = {0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (!header || !size || memcmp(header, kSignature, sizeof kSignature) != 0)
        return 0;
    *size = 0;
    return 1;
}
