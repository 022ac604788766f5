#include "filetypes/OmaFileType.h"

const char* COmaFileType::GetExtension()
{
    return ".OMA";
}

int COmaFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
