#include "filetypes/ScdsFileType.h"

const char* CScdsFileType::GetExtension()
{
    return ".scds";
}

int CScdsFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
