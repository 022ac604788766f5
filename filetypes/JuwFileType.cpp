#include "filetypes/JuwFileType.h"

const char* CJuwFileType::GetExtension()
{
    return ".JUW";
}

int CJuwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
