#include "filetypes/SngFileType.h"

const char* CSngFileType::GetExtension()
{
    return ".SNG";
}

int CSngFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
