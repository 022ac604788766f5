#include "filetypes/ArjFileType.h"

const char* CArjFileType::GetExtension()
{
    return ".ARJ";
}

int CArjFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
