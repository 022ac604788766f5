#include "filetypes/Ac3FileType.h"

const char* CAc3FileType::GetExtension()
{
    return ".AC3";
}

int CAc3FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
