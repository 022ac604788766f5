#include "filetypes/3g2FileType.h"

const char* C3g2FileType::GetExtension()
{
    return ".3G2";
}

int C3g2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
