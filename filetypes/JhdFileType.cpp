#include "filetypes/JhdFileType.h"

const char* CJhdFileType::GetExtension()
{
    return ".JHD";
}

int CJhdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
