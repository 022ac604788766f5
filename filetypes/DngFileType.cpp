#include "filetypes/DngFileType.h"

const char* CDngFileType::GetExtension()
{
    return ".DNG";
}

int CDngFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
