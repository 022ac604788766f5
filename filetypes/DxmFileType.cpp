#include "filetypes/DxmFileType.h"

const char* CDxmFileType::GetExtension()
{
    return ".DXM";
}

int CDxmFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
