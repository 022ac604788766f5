#include "filetypes/AwpFileType.h"

const char* CAwpFileType::GetExtension()
{
    return ".AWP";
}

int CAwpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
