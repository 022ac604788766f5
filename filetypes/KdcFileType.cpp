#include "filetypes/KdcFileType.h"

const char* CKdcFileType::GetExtension()
{
    return ".KDC";
}

int CKdcFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
