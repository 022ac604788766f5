#include "filetypes/DbxFileType.h"

const char* CDbxFileType::GetExtension()
{
    return ".DBX";
}

int CDbxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
