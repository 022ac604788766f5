#include "filetypes/PrsFileType.h"

const char* CPrsFileType::GetExtension()
{
    return ".Prs";
}

int CPrsFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
