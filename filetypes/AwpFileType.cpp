/*
 * Recognises the package from eight header bytes and reports size 0, as no length is worked out.
 */
#include "filetypes/AwpFileType.h"

#include <cstring>

const char* CAwpFileType::GetExtension()
{
    return ".AWP";
}

int CAwpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || memcmp(header, "Android", 8) != 0)
        return 0;
    if (size)
        *size = 0;
    return 1;
}
