#include "filetypes/AlsFileType.h"

const char* CAlsFileType::GetExtension()
{
    return ".ALS";
}

int CAlsFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
