#include "filetypes/PsdFileType.h"

const char* CPsdFileType::GetExtension()
{
    return ".PSD";
}

int CPsdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
