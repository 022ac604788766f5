#include "filetypes/MovFileType.h"

#include "filetypes/MediaBytes.h"

const char* CMovFileType::GetExtension()
{
    return ".MOV";
}

int CMovFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    DWORD length = MediaBe32(header);
    if (BytesAre(header + 4, "mdat"))
        return length != 0 ? 1 : 0;
    if (BytesAre(header + 4, "moov"))
        return 1;
    if (BytesAre(header + 4, "wide"))
        return BytesAre(header + 12, "moov") || BytesAre(header + 12, "mdat") ? 1 : 0;
    return 0;
}
