#include "filetypes/JlbFileType.h"

const char* CJlbFileType::GetExtension()
{
    return ".JLB";
}

int CJlbFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
