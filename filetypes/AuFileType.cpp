/*
 * Recognises AU sound from its first five bytes and derives the size from a big-endian header
 * field, without opening the entry.
 */
#include "filetypes/AuFileType.h"

#include "filetypes/MediaBytes.h"

const char* CAuFileType::GetExtension()
{
    return ".AU";
}

int CAuFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, ".snd\0", 5) != 0)
        return 0;
    *size = StatedSize(MediaBe32(header + 8), 1024);
    return 1;
}
