#include "filetypes/EpsFileType.h"

const char* CEpsFileType::GetExtension()
{
    return ".EPS";
}

int CEpsFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
