#include "filetypes/DbfFileType.h"

#include "filetypes/DbaseHeader.h"

const char* CDbfFileType::GetExtension()
{
    return ".DBF";
}

int CDbfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                        DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    DbaseHeader table;
    if (!ReadDbaseHeader(header, table))
        return 0;
    *size = 0;
    return 1;
}
