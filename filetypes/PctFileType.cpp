#include "filetypes/PctFileType.h"

const char* CPctFileType::GetExtension()
{
    return ".PCT";
}

int CPctFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
