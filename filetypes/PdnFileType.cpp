#include "filetypes/PdnFileType.h"

const char* CPdnFileType::GetExtension()
{
    return ".PDN";
}

int CPdnFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
