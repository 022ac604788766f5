#include "filetypes/LzhFileType.h"

const char* CLzhFileType::GetExtension()
{
    return ".LZH";
}

int CLzhFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
