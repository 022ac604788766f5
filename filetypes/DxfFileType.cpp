#include "filetypes/DxfFileType.h"

const char* CDxfFileType::GetExtension()
{
    return ".DXF";
}

int CDxfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
