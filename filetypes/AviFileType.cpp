#include "filetypes/AviFileType.h"

const char* CAviFileType::GetExtension()
{
    return ".AVI";
}

int CAviFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
