#include "filetypes/TazFileType.h"

#include "filetypes/ZFileType.h"

#include <cstring>

const char* CTazFileType::GetExtension()
{
    return ".TAZ";
}

int CTazFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "\x1F\x9D\x90", 3) != 0 ||
        memcmp(header + 80, "\xB4\xA8\xD1\xA3\x48\x93", 6) != 0 || IsZPatternHead(header))
        return 0;
    *size = 0;
    return 1;
}
