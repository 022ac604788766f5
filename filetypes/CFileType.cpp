#include "filetypes/CFileType.h"

const char* CCFileType::GetExtension()
{
    return ".C";
}

int CCFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
