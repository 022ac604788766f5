#include "filetypes/AuFileType.h"

const char* CAuFileType::GetExtension()
{
    return ".AU";
}

int CAuFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
