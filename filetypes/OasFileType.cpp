#include "filetypes/OasFileType.h"

const char* COasFileType::GetExtension()
{
    return ".OAS";
}

int COasFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
