#include "filetypes/PspFileType.h"

const char* CPspFileType::GetExtension()
{
    return ".PSP";
}

int CPspFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
