#include "filetypes/SmdFileType.h"

const char* CSmdFileType::GetExtension()
{
    return ".SMD";
}

int CSmdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
