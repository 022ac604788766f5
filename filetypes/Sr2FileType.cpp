#include "filetypes/Sr2FileType.h"

const char* CSr2FileType::GetExtension()
{
    return ".SR2";
}

int CSr2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
