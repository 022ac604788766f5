#include "filetypes/MosFileType.h"

const char* CMosFileType::GetExtension()
{
    return ".MOS";
}

int CMosFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
