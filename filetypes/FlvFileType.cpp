#include "filetypes/FlvFileType.h"

const char* CFlvFileType::GetExtension()
{
    return ".FLV";
}

int CFlvFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
