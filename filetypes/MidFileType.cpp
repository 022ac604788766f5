#include "filetypes/MidFileType.h"

const char* CMidFileType::GetExtension()
{
    return ".MID";
}

int CMidFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
