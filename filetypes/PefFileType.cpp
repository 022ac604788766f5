#include "filetypes/PefFileType.h"

const char* CPefFileType::GetExtension()
{
    return ".PEF";
}

int CPefFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
