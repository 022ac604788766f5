#include "filetypes/UrlFileType.h"

const char* CUrlFileType::GetExtension()
{
    return ".URL";
}

int CUrlFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
