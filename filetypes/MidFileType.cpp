#include "filetypes/MidFileType.h"

#include "filetypes/MediaBytes.h"

const char* CMidFileType::GetExtension()
{
    return ".MID";
}

namespace {
const BYTE kHeaderChunk[8] = {0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6};
}

int CMidFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, kHeaderChunk, sizeof kHeaderChunk) != 0 || !BytesAre(header + 14, "MTrk"))
        return 0;
    *size = 0;
    return 1;
}
