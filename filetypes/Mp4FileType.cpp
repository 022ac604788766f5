#include "filetypes/Mp4FileType.h"

#include "filetypes/MediaBytes.h"

std::string_view CMp4FileType::GetSignaturePair()
{
    // "ftyp".
    return "ft";
}

const char* CMp4FileType::GetExtension()
{
    return ".MP4";
}

int CMp4FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header)
        return 0;
    // "ftyp" at i below 492, its brands at i + 4 and i + 12 (within 512).
    for (const BYTE* p = header; p < header + 492; ++p) {
        p = (const BYTE*)memchr(p, 'f', (size_t)(header + 492 - p));
        if (!p)
            break;
        if (BytesAre(p, "ftyp") && memcmp(p + 4, p + 12, 4) == 0) {
            *size = 0;
            return 1;
        }
    }
    return 0;
}
