#include "filetypes/GulFileType.h"

const char* CGulFileType::GetExtension()
{
    return ".GUL";
}

int CGulFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
