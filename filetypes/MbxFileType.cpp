#include "filetypes/MbxFileType.h"

const char* CMbxFileType::GetExtension()
{
    return ".MBX";
}

int CMbxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
