/*
 * Scans the header for a marker that only plain text may precede.
 */
#include "filetypes/SmdFileType.h"

#include "filetypes/MediaBytes.h"

const char* CSmdFileType::GetExtension()
{
    return ".SMD";
}

int CSmdFileType::Match(CCorvessaDoc* doc, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    size_t limit = HeaderSearchBytes(doc);
    for (size_t i = 0; i + 4 < limit; ++i) {
        if (memcmp(header + i, "\x1B$D!", 4) == 0) {
            *size = 0;
            return 1;
        }
        // Tested after the marker, because its first byte, ESC (27), would itself end the scan
        // here.
        if (header[i] < 32 || header[i] > 127)
            return 0;
    }
    return 0;
}
