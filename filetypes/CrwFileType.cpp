#include "filetypes/CrwFileType.h"

const char* CCrwFileType::GetExtension()
{
    return ".CRW";
}

int CCrwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
