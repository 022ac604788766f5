#include "filetypes/AifFileType.h"

const char* CAifFileType::GetExtension()
{
    return ".AIF";
}

int CAifFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
