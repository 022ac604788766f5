#include "filetypes/RtfFileType.h"

const char* CRtfFileType::GetExtension()
{
    return ".RTF";
}

int CRtfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
