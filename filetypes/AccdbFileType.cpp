#include "filetypes/AccdbFileType.h"

const char* CAccdbFileType::GetExtension()
{
    return ".ACCDB";
}

int CAccdbFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
