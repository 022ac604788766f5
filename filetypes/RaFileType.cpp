#include "filetypes/RaFileType.h"

const char* CRaFileType::GetExtension()
{
    return ".RA";
}

int CRaFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
