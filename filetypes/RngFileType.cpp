/*
 * Compares five header bytes; a null header or null size counts as no match.
 */
#include "filetypes/RngFileType.h"

#include "filetypes/MediaBytes.h"

const char* CRngFileType::GetExtension()
{
    return ".RNG";
}

int CRngFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "\x00\x02\xFC\x09\x40", 5) != 0)
        return 0;
    *size = 0;
    return 1;
}
