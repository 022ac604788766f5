#include "filetypes/RmiFileType.h"

const char* CRmiFileType::GetExtension()
{
    return ".RMI";
}

int CRmiFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
