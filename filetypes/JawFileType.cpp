#include "filetypes/JawFileType.h"

const char* CJawFileType::GetExtension()
{
    return ".JAW";
}

int CJawFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
