#include "filetypes/AsfFileType.h"

const char* CAsfFileType::GetExtension()
{
    return ".ASF";
}

int CAsfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
