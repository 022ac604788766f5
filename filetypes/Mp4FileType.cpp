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
    // "ftyp" at i below 492, its brands at i + 4 and i + 12 (within 512).
    for (size_t i = 0; i < 492; ++i) {
        i += FindBytePair(header + i, 492 - i, 'f', 3, 'p');
        if (i >= 492)
            break;
        if (BytesAre(header + i, "ftyp") && memcmp(header + i + 4, header + i + 12, 4) == 0) {
            *size = 0;
            return 1;
        }
    }
    return 0;
}
