#include "filetypes/HwdFileType.h"

const char* CHwdFileType::GetExtension()
{
    return ".HWD";
}

int CHwdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
