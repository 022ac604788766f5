#include "filetypes/MmfFileType.h"

#include "filetypes/MediaBytes.h"

const char* CMmfFileType::GetExtension()
{
    return ".MMF";
}

int CMmfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !BytesAre(header, "MMMD") || !BytesAre(header + 8, "CNTI"))
        return 0;
    *size = StatedSize(MediaBe32(header + 4), 8);
    return 1;
}
