#include "filetypes/BiffOtherFileType.h"

const char* CBiffOtherFileType::GetExtension()
{
    return ".BIFF";
}

int CBiffOtherFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
