#include "filetypes/Mp3FileType.h"

const char* CMp3FileType::GetExtension()
{
    return ".MP3";
}

int CMp3FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
