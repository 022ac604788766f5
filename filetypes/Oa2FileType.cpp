#include "filetypes/Oa2FileType.h"

const char* COa2FileType::GetExtension()
{
    return ".OA2";
}

int COa2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
