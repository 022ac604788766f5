#include "filetypes/AlmFileType.h"

const char* CAlmFileType::GetExtension()
{
    return ".ALM";
}

int CAlmFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
