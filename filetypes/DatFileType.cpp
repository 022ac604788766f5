#include "filetypes/DatFileType.h"

const char* CDatFileType::GetExtension()
{
    return ".DAT";
}

int CDatFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
