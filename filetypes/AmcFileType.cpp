#include "filetypes/AmcFileType.h"

const char* CAmcFileType::GetExtension()
{
    return ".AMC";
}

int CAmcFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
