#include "filetypes/ZFileType.h"

#include <cstring>

namespace {
const BYTE kZPattern[26] = {0x1F, 0x9D, 0x90, 0xD0, 0x9E, 0x45, 0x00, 0x17, 0x2A, 0x96, 0x86, 0x70, 0x00,
                            0x12, 0x2A, 0x5C, 0xC8, 0x10, 0x80, 0x0F, 0x00, 0x03, 0x00, 0xF8, 0xFB, 0x97};
}

bool IsZPatternHead(const BYTE* header)
{
    return header && memcmp(header, kZPattern, sizeof kZPattern) == 0;
}

const char* CZFileType::GetExtension()
{
    return ".Z";
}

int CZFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!size || !IsZPatternHead(header))
        return 0;
    *size = 0;
    return 1;
}
