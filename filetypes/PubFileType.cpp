#include "filetypes/PubFileType.h"

const char* CPubFileType::GetExtension()
{
    return ".PUB";
}

int CPubFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
