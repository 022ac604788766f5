#include "filetypes/DwgFileType.h"

const char* CDwgFileType::GetExtension()
{
    return ".DWG";
}

int CDwgFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
