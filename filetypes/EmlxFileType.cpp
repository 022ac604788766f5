#include "filetypes/EmlxFileType.h"

const char* CEmlxFileType::GetExtension()
{
    return ".emlx";
}

int CEmlxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
