#include "filetypes/Sf2FileType.h"

const char* CSf2FileType::GetExtension()
{
    return ".SF2";
}

int CSf2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
