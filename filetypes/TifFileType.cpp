#include "filetypes/TifFileType.h"

const char* CTifFileType::GetExtension()
{
    return ".TIF";
}

int CTifFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
