#include "filetypes/IndirectFileType.h"

const char* CIndirectFileType::GetExtension()
{
    return ".INDIRECT";
}

int CIndirectFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
