#include "filetypes/AacFileType.h"

const char* CAacFileType::GetExtension()
{
    return ".AAC";
}

int CAacFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
