/*
 * Matches on the first four header bytes alone and reports size 0, as no length is worked out.
 */
#include "filetypes/OasFileType.h"

#include <cstring>

const char* COasFileType::GetExtension()
{
    return ".OAS";
}

int COasFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || memcmp(header, "\xF0\xF2\xF2\xD6", 4) != 0)
        return 0;
    if (size)
        *size = 0;
    return 1;
}
