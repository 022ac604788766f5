#include "filetypes/DIndirectFileType.h"

const char* CDIndirectFileType::GetExtension()
{
    return ".DINDIRECT";
}

int CDIndirectFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
