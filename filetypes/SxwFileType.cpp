#include "filetypes/SxwFileType.h"

const char* CSxwFileType::GetExtension()
{
    return ".SXW";
}

int CSxwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
