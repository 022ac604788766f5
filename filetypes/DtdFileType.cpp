#include "filetypes/DtdFileType.h"

const char* CDtdFileType::GetExtension()
{
    return ".DTD";
}

int CDtdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
