#include "filetypes/SngFileType.h"

#include "filetypes/MediaBytes.h"

const char* CSngFileType::GetExtension()
{
    return ".SNG";
}

int CSngFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header)
        return 0;
    // Only the header bytes are at hand, also on volumes with longer sectors.
    size_t limit = HeaderSearchBytes(doc);
    for (size_t i = 0; i + 4 < limit; ++i) {
        if (header[i] == 'S' && BytesAre(header + i, "SONG")) {
            *size = 0;
            return 1;
        }
        if (header[i] < 32 || header[i] > 127)
            return 0;
    }
    return 0;
}

std::string_view CSngFileType::GetLeadingBytes()
{
    // Text up to the name.
    static const std::string bytes = LeadingByteRange(32, 127);
    return bytes;
}
