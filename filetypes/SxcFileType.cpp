#include "filetypes/SxcFileType.h"

const char* CSxcFileType::GetExtension()
{
    return ".SXC";
}

int CSxcFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
