#include "filetypes/JswFileType.h"

const char* CJswFileType::GetExtension()
{
    return ".JSW";
}

int CJswFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
