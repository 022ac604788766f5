#include "filetypes/ZipFileType.h"

const char* CZipFileType::GetExtension()
{
    return ".ZIP";
}

int CZipFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
