/*
 * Matches on the 17 signature characters alone; the compare stops before the literal's NUL, so any
 * byte may follow them.
 */
#include "filetypes/HwdFileType.h"

#include <cstring>

const char* CHwdFileType::GetExtension()
{
    return ".HWD";
}

int CHwdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "HandySoft Arirang", 17) != 0)
        return 0;
    *size = 0;
    return 1;
}
