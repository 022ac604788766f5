#include "filetypes/OmaFileType.h"

#include "filetypes/MediaBytes.h"

const char* COmaFileType::GetExtension()
{
    return ".OMA";
}

int COmaFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header + 10, "TIT2\0\0\0", 7) != 0)
        return 0;
    *size = 0;
    return 1;
}
