#include "filetypes/JfwFileType.h"

const char* CJfwFileType::GetExtension()
{
    return ".JFW";
}

int CJfwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
