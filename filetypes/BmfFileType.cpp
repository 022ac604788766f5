#include "filetypes/BmfFileType.h"

const char* CBmfFileType::GetExtension()
{
    return ".BMF";
}

int CBmfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
