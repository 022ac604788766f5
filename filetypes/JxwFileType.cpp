/*
 * Tests the first 15 bytes; the doubled backslash in the literal is one byte, so the bracket is
 * the 15th.
 */
#include "filetypes/JxwFileType.h"

#include <cstring>

const char* CJxwFileType::GetExtension()
{
    return ".JXW";
}

int CJxwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || memcmp(header, "\\documentstyle[", 15) != 0)
        return 0;
    if (size)
        *size = 0;
    return 1;
}
