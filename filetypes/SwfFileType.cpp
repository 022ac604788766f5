#include "filetypes/SwfFileType.h"

#include "filetypes/MediaBytes.h"

const char* CSwfFileType::GetExtension()
{
    return ".SWF";
}

int CSwfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !(BytesAre(header, "FWS") || BytesAre(header, "CWS")))
        return 0;
    *size = 0;
    return 1;
}
