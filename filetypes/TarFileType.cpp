#include "filetypes/TarFileType.h"

const char* CTarFileType::GetExtension()
{
    return ".TAR";
}

int CTarFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
