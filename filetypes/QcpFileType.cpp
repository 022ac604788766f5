#include "filetypes/QcpFileType.h"

const char* CQcpFileType::GetExtension()
{
    return ".QCP";
}

int CQcpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
