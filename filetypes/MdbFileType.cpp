#include "filetypes/MdbFileType.h"

const char* CMdbFileType::GetExtension()
{
    return ".MDB";
}

int CMdbFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
