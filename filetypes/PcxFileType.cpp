#include "filetypes/PcxFileType.h"

const char* CPcxFileType::GetExtension()
{
    return ".PCX";
}

int CPcxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
