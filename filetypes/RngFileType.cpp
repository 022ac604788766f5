#include "filetypes/RngFileType.h"

const char* CRngFileType::GetExtension()
{
    return ".RNG";
}

int CRngFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
