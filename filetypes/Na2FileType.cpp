#include "filetypes/Na2FileType.h"

const char* CNa2FileType::GetExtension()
{
    return ".NA2";
}

int CNa2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
