#include "filetypes/SplFileType.h"

const char* CSplFileType::GetExtension()
{
    return ".SPL";
}

int CSplFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
