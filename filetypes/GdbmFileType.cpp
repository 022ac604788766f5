/*
 * Accepts a sector whose first sixteen bytes equal one of two fixed patterns, and reports size
 * zero because no length is worked out.
 */
#include "filetypes/GdbmFileType.h"

#include <cstring>

const char* CGdbmFileType::GetExtension()
{
    return ".GDBM";
}

int CGdbmFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                         DWORD* size, int, char*)
{
    static const BYTE kSmallBlocks[16] = {0xCE, 0x9A, 0x57, 0x13, 0x00, 0x04, 0x00, 0x00,
                                          0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
    static const BYTE kLargeBlocks[16] = {0xCE, 0x9A, 0x57, 0x13, 0x00, 0x10, 0x00, 0x00,
                                          0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
    if (!header || !size)
        return 0;
    // One pattern must match as a whole; a head mixing values of both is refused.
    if (memcmp(header, kSmallBlocks, 16) != 0 && memcmp(header, kLargeBlocks, 16) != 0)
        return 0;
    *size = 0;
    return 1;
}
