#include "filetypes/MrwFileType.h"

const char* CMrwFileType::GetExtension()
{
    return ".MRW";
}

int CMrwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
