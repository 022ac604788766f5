#include "filetypes/OneFileType.h"

#include "filetypes/Ole2Probe.h"
#include <cstring>

const char* COneFileType::GetExtension()
{
    return ".ONE";
}

int COneFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    static const BYTE kId[16] = {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D,
                                 0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3};
    if (!header || memcmp(header, kId, sizeof kId) != 0)
        return 0;
    if (size)
        *size = ReadLe32At(header + 100);
    return 1;
}
