#include "filetypes/TIndirectFileType.h"

const char* CTIndirectFileType::GetExtension()
{
    return ".TINDIRECT";
}

int CTIndirectFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
