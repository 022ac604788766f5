/*
 * Accepts a header by its first three bytes alone and sets the size to 0 only on a match.
 */
#include "filetypes/CabFileType.h"

#include <cstring>

const char* CCabFileType::GetExtension()
{
    return ".CAB";
}

int CCabFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "MSC", 3) != 0)
        return 0;
    *size = 0;
    return 1;
}
