#include "filetypes/BiffFileType.h"

const char* CBiffFileType::GetExtension()
{
    return ".BIFF";
}

int CBiffFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
