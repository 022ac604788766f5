#include "filetypes/NefFileType.h"

const char* CNefFileType::GetExtension()
{
    return ".NEF";
}

int CNefFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
