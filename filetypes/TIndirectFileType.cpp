#include "filetypes/TIndirectFileType.h"

#include "filetypes/BlockAddressFileType.h"

const char* CTIndirectFileType::GetExtension()
{
    return ".TINDIRECT";
}

int CTIndirectFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char*)
{
    if (!size || BlockListClass != 3)
        return 0;
    *size = 0;
    return 1;
}
