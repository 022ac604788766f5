#include "filetypes/LnkFileType.h"

const char* CLnkFileType::GetExtension()
{
    return ".LNK";
}

int CLnkFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
