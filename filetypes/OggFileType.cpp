/*
 * Tests two page marks within the header and gives a match a flat size without reading the entry.
 */
#include "filetypes/OggFileType.h"

#include "filetypes/MediaBytes.h"

const char* COggFileType::GetExtension()
{
    return ".OGG";
}

int COggFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !BytesAre(header, "OggS") || !BytesAre(header + 58, "OggS"))
        return 0;
    *size = 6291456;
    return 1;
}
