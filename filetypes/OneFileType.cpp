#include "filetypes/OneFileType.h"

const char* COneFileType::GetExtension()
{
    return ".ONE";
}

int COneFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
