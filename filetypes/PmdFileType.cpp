#include "filetypes/PmdFileType.h"

const char* CPmdFileType::GetExtension()
{
    return ".PMD";
}

int CPmdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
