#include "filetypes/GdbmFileType.h"

const char* CGdbmFileType::GetExtension()
{
    return ".GDBM";
}

int CGdbmFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
