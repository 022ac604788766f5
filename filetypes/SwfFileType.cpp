#include "filetypes/SwfFileType.h"

const char* CSwfFileType::GetExtension()
{
    return ".SWF";
}

int CSwfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
