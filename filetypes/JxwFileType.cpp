#include "filetypes/JxwFileType.h"

const char* CJxwFileType::GetExtension()
{
    return ".JXW";
}

int CJxwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
