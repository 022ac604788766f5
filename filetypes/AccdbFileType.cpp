#include "filetypes/AccdbFileType.h"

#include <cstring>

const char* CAccdbFileType::GetExtension()
{
    return ".ACCDB";
}

int CAccdbFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || memcmp(header, "\x00\x01\x00\x00Standard ACE DB", 19) != 0)
        return 0;
    if (size)
        *size = 0;
    return 1;
}
