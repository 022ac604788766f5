#include "filetypes/GzipFileType.h"

const char* CGzipFileType::GetExtension()
{
    return ".gz";
}

int CGzipFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
