#include "filetypes/DcrFileType.h"

const char* CDcrFileType::GetExtension()
{
    return ".DCR";
}

int CDcrFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
