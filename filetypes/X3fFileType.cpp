#include "filetypes/X3fFileType.h"

const char* CX3fFileType::GetExtension()
{
    return ".X3F";
}

int CX3fFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
