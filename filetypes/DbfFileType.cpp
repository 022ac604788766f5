#include "filetypes/DbfFileType.h"

const char* CDbfFileType::GetExtension()
{
    return ".DBF";
}

int CDbfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
