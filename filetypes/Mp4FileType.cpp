#include "filetypes/Mp4FileType.h"

#include "filetypes/MediaBytes.h"

const char* CMp4FileType::GetExtension()
{
    return ".MP4";
}

int CMp4FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header)
        return 0;
    for (int i = 0; i < 492; ++i)
        if (BytesAre(header + i, "ftyp") && memcmp(header + i + 4, header + i + 12, 4) == 0) {
            *size = 0;
            return 1;
        }
    return 0;
}
