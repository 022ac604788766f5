/*
 * Matches on the first eight header bytes alone and reports size 0, as no length is worked out.
 */
#include "filetypes/Oa2FileType.h"

#include <cstring>

const char* COa2FileType::GetExtension()
{
    return ".OA2";
}

int COa2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || memcmp(header, "\xF1\x10\x80\x00\xF7\x7E\x80\x00", 8) != 0)
        return 0;
    if (size)
        *size = 0;
    return 1;
}
