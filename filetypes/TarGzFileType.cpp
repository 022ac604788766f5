#include "filetypes/TarGzFileType.h"

const char* CTarGzFileType::GetExtension()
{
    return ".tar.gz";
}

int CTarGzFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
