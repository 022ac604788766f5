#include "filetypes/MovFileType.h"

const char* CMovFileType::GetExtension()
{
    return ".MOV";
}

int CMovFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
