/*
 * Gives the extension; Match answers 0 whatever the header holds.
 */
#include "filetypes/SrfFileType.h"

const char* CSrfFileType::GetExtension()
{
    return ".SRF";
}

int CSrfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE*, DWORD*, int, char*)
{
    return 0;
}
