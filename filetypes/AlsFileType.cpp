#include "filetypes/AlsFileType.h"

#include "filetypes/MediaBytes.h"

#include <cstdio>

const char* CAlsFileType::GetExtension()
{
    return ".ALS";
}

int CAlsFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int,
                        char* name)
{
    if (!header || !size || header[0] != 0xE1 || header[1] != 0xF0)
        return 0;
    // Marker positions relative to offset 2, cut to the header bytes.
    const size_t limit = HeaderSearchBytes(doc);
    for (size_t j = 0; j + 4 < limit; ++j) {
        if (header[2 + j] != 0xFD || header[3 + j] != 0xF1)
            continue;
        if (name) {
            char text[512];
            size_t n = j < 511 ? j : 511;
            memcpy(text, header + 2, n);
            text[n] = 0;
            snprintf(name, FILETYPE_NAME_BYTES, "%s.ALS", text);
        }
        *size = 0;
        return 1;
    }
    return 0;
}
