#include "filetypes/PmdFileType.h"

#include "filetypes/MediaBytes.h"

const char* CPmdFileType::GetExtension()
{
    return ".PMD";
}

int CPmdFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !BytesAre(header, "cmid") ||
        !(BytesAre(header + 13, "sorc") || BytesAre(header + 13, "note")))
        return 0;
    *size = StatedSize(MediaBe32(header + 4), 8);
    return 1;
}
