#include "filetypes/BmpFileType.h"

const char* CBmpFileType::GetExtension()
{
    return ".BMP";
}

int CBmpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
