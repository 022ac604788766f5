#include "filetypes/FwaFileType.h"

const char* CFwaFileType::GetExtension()
{
    return ".FWA";
}

int CFwaFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
