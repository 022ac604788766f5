#include "filetypes/TxtFileType.h"

const char* CTxtFileType::GetExtension()
{
    return ".TXT";
}

int CTxtFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
