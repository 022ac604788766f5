#include "filetypes/PngFileType.h"

const char* CPngFileType::GetExtension()
{
    return ".PNG";
}

int CPngFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
