#include "filetypes/AlzFileType.h"

const char* CAlzFileType::GetExtension()
{
    return ".ALZ";
}

int CAlzFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
