#include "filetypes/TazFileType.h"

const char* CTazFileType::GetExtension()
{
    return ".TAZ";
}

int CTazFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
