#include "filetypes/RarFileType.h"

const char* CRarFileType::GetExtension()
{
    return ".RAR";
}

int CRarFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
