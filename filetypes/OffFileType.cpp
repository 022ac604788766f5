#include "filetypes/OffFileType.h"

const char* COffFileType::GetExtension()
{
    return ".off";
}

int COffFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
