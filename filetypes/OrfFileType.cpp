#include "filetypes/OrfFileType.h"

const char* COrfFileType::GetExtension()
{
    return ".ORF";
}

int COrfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
