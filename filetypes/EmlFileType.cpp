#include "filetypes/EmlFileType.h"

const char* CEmlFileType::GetExtension()
{
    return ".EML";
}

int CEmlFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
