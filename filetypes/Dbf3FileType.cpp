#include "filetypes/Dbf3FileType.h"

const char* CDbf3FileType::GetExtension()
{
    return ".DBF3";
}

int CDbf3FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
