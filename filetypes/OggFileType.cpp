#include "filetypes/OggFileType.h"

const char* COggFileType::GetExtension()
{
    return ".OGG";
}

int COggFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
