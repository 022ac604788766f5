/*
 * Compares four header bytes; a null header or null size counts as no match.
 */
#include "filetypes/SplFileType.h"

#include "filetypes/MediaBytes.h"

const char* CSplFileType::GetExtension()
{
    return ".SPL";
}

int CSplFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "FWS\x01", 4) != 0)
        return 0;
    *size = 0;
    return 1;
}
