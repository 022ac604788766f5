#include "filetypes/DocHeaderFileType.h"

const char* CDocHeaderFileType::GetExtension()
{
    return ".DOC";
}

int CDocHeaderFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
