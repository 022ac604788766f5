/*
 * Decides on the first 32 header bytes alone and measures nothing, so a given size is set to 0 on
 * a match too.
 */
#include "filetypes/MdbFileType.h"

#include <cstring>

const char* CMdbFileType::GetExtension()
{
    return ".MDB";
}

namespace {
const char kSystemHead[] = "\x00\x01\x00\x00Jet System DB  \x00\x00\x00\x00\x00\xB5\x6E\x03\x62\x60\x09\xC2\x55";
const char kStandardHead[] = "\x00\x01\x00\x00Standard Jet DB\x00";
const char kSignature[] = "\xB5\x6E\x03\x62\x60\x09\xC2\x55";
}

int CMdbFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (size)
        *size = 0;
    if (!header)
        return 0;
    static_assert(sizeof kSystemHead - 1 == 32 && sizeof kStandardHead - 1 == 20 && sizeof kSignature - 1 == 8);
    if (memcmp(header, kSystemHead, 32) == 0)
        return 1;
    // Bytes 20 to 23 are not compared here, whereas the system head fixes them as zero.
    return memcmp(header, kStandardHead, 20) == 0 && memcmp(header + 24, kSignature, 8) == 0;
}
