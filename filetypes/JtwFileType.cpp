#include "filetypes/JtwFileType.h"

const char* CJtwFileType::GetExtension()
{
    return ".JTW";
}

int CJtwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
