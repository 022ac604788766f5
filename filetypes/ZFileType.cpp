#include "filetypes/ZFileType.h"

const char* CZFileType::GetExtension()
{
    return ".Z";
}

int CZFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
