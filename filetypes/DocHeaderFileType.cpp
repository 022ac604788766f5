#include "filetypes/DocHeaderFileType.h"

#include "filetypes/Ole2Probe.h"

#include <cstring>

const char* CDocHeaderFileType::GetExtension()
{
    return ".DOC";
}

int CDocHeaderFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int,
                              char*)
{
    // The older word processor's file head.
    static const BYTE kWordHead[16] = {0x95, 0xA6, 0x2F, 0x00, 0x00, 0x00, 0x09, 0x04,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (!header || (!IsOle2Header(header) && memcmp(header, kWordHead, sizeof kWordHead) != 0))
        return 0;
    if (size)
        *size = 0;
    return 1;
}
