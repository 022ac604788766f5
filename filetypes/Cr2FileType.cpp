#include "filetypes/Cr2FileType.h"

const char* CCr2FileType::GetExtension()
{
    return ".CR2";
}

int CCr2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
