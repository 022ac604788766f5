#include "filetypes/AifFileType.h"

#include "filetypes/MediaBytes.h"

const char* CAifFileType::GetExtension()
{
    return ".AIF";
}

int CAifFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !BytesAre(header, "FORM") || !BytesAre(header + 8, "AIFFCOMM"))
        return 0;
    *size = StatedSize(MediaBe32(header + 4), 8);
    return 1;
}
