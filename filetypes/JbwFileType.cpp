#include "filetypes/JbwFileType.h"

const char* CJbwFileType::GetExtension()
{
    return ".JBW";
}

int CJbwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
