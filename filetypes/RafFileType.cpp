#include "filetypes/RafFileType.h"

const char* CRafFileType::GetExtension()
{
    return ".RAF";
}

int CRafFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
