#include "filetypes/RamFileType.h"

const char* CRamFileType::GetExtension()
{
    return ".RAM";
}

int CRamFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
