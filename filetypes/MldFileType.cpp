#include "filetypes/MldFileType.h"

const char* CMldFileType::GetExtension()
{
    return ".MLD";
}

int CMldFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
