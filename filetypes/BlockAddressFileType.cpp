#include "filetypes/BlockAddressFileType.h"

const char* CBlockAddressFileType::GetExtension()
{
    return ".BLOCKADDRESS";
}

int CBlockAddressFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
