#include "filetypes/AsxFileType.h"

const char* CAsxFileType::GetExtension()
{
    return ".ASX";
}

int CAsxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
