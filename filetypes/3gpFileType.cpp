#include "filetypes/3gpFileType.h"

const char* C3gpFileType::GetExtension()
{
    return ".3GP";
}

int C3gpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
