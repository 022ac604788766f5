#include "filetypes/Mp4FileType.h"

const char* CMp4FileType::GetExtension()
{
    return ".MP4";
}

int CMp4FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
