#include "filetypes/MldFileType.h"

#include "filetypes/MediaBytes.h"

const char* CMldFileType::GetExtension()
{
    return ".MLD";
}

int CMldFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !BytesAre(header, "melo") || !BytesAre(header + 13, "sorc"))
        return 0;
    *size = StatedSize(MediaBe32(header + 4), 8);
    return 1;
}
