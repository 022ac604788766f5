#include "filetypes/VsdFileType.h"

const char* CVsdFileType::GetExtension()
{
    return ".VSD";
}

int CVsdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
