/*
 * Recognises its type by eight leading bytes and derives the size from a header field at offset
 * 150, whether or not a measure is asked for.
 */
#include "filetypes/DxmFileType.h"

#include "filetypes/MediaBytes.h"

const char* CDxmFileType::GetExtension()
{
    return ".DXM";
}

int CDxmFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "MCDF\0\0\0\0", 8) != 0)
        return 0;
    *size = StatedSize(MediaBe32(header + 150), MediaSectorBytes(doc));
    return 1;
}
