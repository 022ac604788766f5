#include "filetypes/DIndirectFileType.h"

#include "filetypes/BlockAddressFileType.h"

const char* CDIndirectFileType::GetExtension()
{
    return ".DINDIRECT";
}

int CDIndirectFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char*)
{
    if (!size || BlockListClass != 2)
        return 0;
    *size = 0;
    return 1;
}
