/*
 * Looks at no header bytes: BlockListClass is shared state and must be set for this header before
 * Match runs.
 */
#include "filetypes/IndirectFileType.h"

#include "filetypes/BlockAddressFileType.h"

const char* CIndirectFileType::GetExtension()
{
    return ".INDIRECT";
}

int CIndirectFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD* size, int, char*)
{
    if (!size || BlockListClass != 1)
        return 0;
    *size = 0;
    return 1;
}
