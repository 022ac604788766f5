#include "filetypes/CabFileType.h"

const char* CCabFileType::GetExtension()
{
    return ".CAB";
}

int CCabFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
