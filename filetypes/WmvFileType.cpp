#include "filetypes/WmvFileType.h"

#include "filetypes/MediaBytes.h"

const char* CWmvFileType::GetExtension()
{
    return ".WMV";
}

namespace {
// {E5CD619E-3BC7-43FA-91EB-664DF3C3D88D} as stored.
const BYTE kHeaderGuid[16] = {0x9E, 0x61, 0xCD, 0xE5, 0xC7, 0x3B, 0xFA, 0x43,
                              0x91, 0xEB, 0x66, 0x4D, 0xF3, 0xC3, 0xD8, 0x8D};
}

int CWmvFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    for (int i = 0; i <= 487; ++i)
        if (memcmp(header + i, kHeaderGuid, sizeof kHeaderGuid) == 0) {
            *size = MediaLe32(header + i + 16);
            return 1;
        }
    return 0;
}
