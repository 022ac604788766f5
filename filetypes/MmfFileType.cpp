#include "filetypes/MmfFileType.h"

const char* CMmfFileType::GetExtension()
{
    return ".MMF";
}

int CMmfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
